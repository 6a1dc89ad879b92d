#include "app/DocumentPage.h"

namespace morvex {

DocumentPage::DocumentPage(AppStore& store, DocumentFileSync& sync, Gtk::Widget& canvas, ShareSaveAs saveAs)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_workspace(store, sync, canvas, std::move(saveAs)) {
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    add_css_class("morvex-document-page");
    m_workspace.set_hexpand(true);
    m_workspace.set_vexpand(true);
    append(m_workspace);
}

void DocumentPage::setHomeActions(HomeView::Actions actions) {
    m_homeActions = std::move(actions);
    if (m_home) m_home->setActions(m_homeActions);
}

void DocumentPage::setHome(bool home) {
    if (home && !m_home) {
        m_home = std::make_unique<HomeView>();
        m_home->setActions(m_homeActions);
    }
    if (!m_home) return;
    Gtk::Widget& shown = home ? static_cast<Gtk::Widget&>(*m_home) : m_workspace;
    Gtk::Widget& hidden = home ? m_workspace : static_cast<Gtk::Widget&>(*m_home);
    if (hidden.get_parent() == this) remove(hidden);
    if (shown.get_parent() != this) append(shown);
}

} // namespace morvex
