#include "app/DocumentPage.h"

namespace morvex {

DocumentPage::DocumentPage(Gtk::Widget& canvas) : Gtk::Box(Gtk::Orientation::VERTICAL), m_canvas(canvas) {
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    add_css_class("morvex-document-page");
    m_home.add_css_class("morvex-home-placeholder");
    m_home.set_hexpand(true);
    m_home.set_vexpand(true);
    m_canvas.set_hexpand(true);
    m_canvas.set_vexpand(true);
    append(m_canvas);
}

void DocumentPage::setHome(bool home) {
    // FIXME: the document area (sidebars, canvas and inspector, with the
    // file-sync notices) once it exists; the canvas stands alone until then.
    Gtk::Widget& shown = home ? static_cast<Gtk::Widget&>(m_home) : m_canvas;
    Gtk::Widget& hidden = home ? m_canvas : static_cast<Gtk::Widget&>(m_home);
    if (hidden.get_parent() == this) remove(hidden);
    if (shown.get_parent() != this) append(shown);
}

} // namespace morvex
