#include "sidebar/LibraryRowItem.h"

namespace morvex {

Glib::RefPtr<LibraryRowItem> LibraryRowItem::create(LibraryRow row) {
    return Glib::make_refptr_for_instance<LibraryRowItem>(new LibraryRowItem(std::move(row)));
}

Glib::RefPtr<LibraryRowItem> LibraryRowItem::createSpare() {
    auto item = create({});
    item->setSpare();
    return item;
}

} // namespace morvex
