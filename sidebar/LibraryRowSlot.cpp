/*
 * Wraps one row widget in a child that the list can rebind, hide and show again, remembering the
 * row on display so that an equal one costs no binding.
 */
#include "sidebar/LibraryRowSlot.h"

#include "sidebar/LibraryRowViews.h"

#include <gtkmm/binlayout.h>

namespace morvex {

namespace {

// Styled and announced as the list items of a list view.
void initSlotClass(void* klass, void*) {
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_css_name(widgetClass, "row");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_LIST_ITEM);
}

} // namespace

LibraryRowSlot::LibraryRowSlot(LibraryRow::Kind kind, std::unique_ptr<Gtk::Widget> view)
    : Glib::ObjectBase("MorvexLibraryRowSlot"), Glib::ExtraClassInit(initSlotClass), m_kind(kind),
      m_view(std::move(view)) {
    set_layout_manager(Gtk::BinLayout::create());
    // The view is parented by hand but still owned by m_view, so the destructor must unparent it
    // before it is destroyed.
    m_view->set_parent(*this);
}

LibraryRowSlot::~LibraryRowSlot() {
    m_view->unparent();
}

void LibraryRowSlot::show(std::size_t index, const LibraryRow& row, const LibraryRowViews& views) {
    m_index = index;
    // A cleared slot holds no row, so its next row is bound even if it equals the last one.
    if (!m_row || !(*m_row == row)) {
        views.bind(*m_view, row);
        m_row = row;
    }
    set_visible(true);
}

void LibraryRowSlot::clear() {
    if (!m_row) return;
    m_row.reset();
    LibraryRowViews::clear(*m_view);
    set_visible(false);
}

} // namespace morvex
