/*
 * Moves a row into a new reference-counted object for a list model.
 */
#include "sidebar/LibraryRowItem.h"

namespace morvex {

Glib::RefPtr<LibraryRowItem> LibraryRowItem::create(LibraryRow row) {
    return Glib::make_refptr_for_instance<LibraryRowItem>(new LibraryRowItem(std::move(row)));
}

} // namespace morvex
