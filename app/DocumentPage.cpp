/*
 * Holds a tab's workspace under its opening progress and can put a Home view in its place. setHome
 * swaps the two as the page's child without destroying either, and makes the Home view on first
 * use with the actions kept until then.
 */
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
    m_documentArea.set_child(m_workspace);
    m_documentArea.add_overlay(m_opening);
    m_documentArea.set_hexpand(true);
    m_documentArea.set_vexpand(true);
    append(m_documentArea);
}

DocumentPage::~DocumentPage() {
    // Members are destroyed in reverse order, so the progress view and the workspace go before the
    // overlay that holds them; they are detached first.
    m_documentArea.remove_overlay(m_opening);
    m_documentArea.unset_child();
}

void DocumentPage::showOpening(const std::filesystem::path& file,
                               DocumentOpeningView::OpeningSource opening) {
    m_opening.show(file, std::move(opening));
}

void DocumentPage::hideOpening() {
    m_opening.hide();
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
    // With no Home view made yet, the document area is already the child.
    if (!m_home) return;
    Gtk::Widget& shown = home ? static_cast<Gtk::Widget&>(*m_home) : m_documentArea;
    Gtk::Widget& hidden = home ? m_documentArea : static_cast<Gtk::Widget&>(*m_home);
    // The parent checks let a repeated call with the same value change nothing.
    if (hidden.get_parent() == this) remove(hidden);
    if (shown.get_parent() != this) append(shown);
}

} // namespace morvex
