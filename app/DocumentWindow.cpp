/*
 * Lays out a tab group's window, with the menus and the tab strip as its title bar and a stack of
 * pages below. Pages are added and removed but not owned, so they are detached before the window
 * is destroyed. A close request never closes the window directly; it is passed to onCloseRequest.
 */
#include "app/DocumentWindow.h"

#include <glibmm/main.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

namespace morvex {

DocumentWindow::DocumentWindow(const Uuid& groupID, const Glib::RefPtr<Gio::MenuModel>& menuBar,
                               TabStripActions actions)
    : m_groupID(groupID), m_tabStrip(std::move(actions)) {
    set_title("Morvex");
    set_default_size(kDefaultWidth, kDefaultHeight);
    set_size_request(kMinimumWidth, kMinimumHeight);
    add_css_class("morvex-document-window");

    // The tab strip takes the title bar's place; the menus and the window's
    // own buttons sit above it in one thin row that also moves the window.
    m_menuRow.add_css_class("morvex-menu-row");
    m_menuRow.append(*Gtk::make_managed<Gtk::PopoverMenuBar>(menuBar));
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->set_hexpand(true);
    m_menuRow.append(*handle);
    m_menuRow.append(*Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::END));
    m_titleBar.append(m_menuRow);
    m_titleBar.append(m_tabStrip);
    set_titlebar(m_titleBar);

    m_stack.set_transition_type(Gtk::StackTransitionType::NONE);
    m_stack.set_hexpand(true);
    m_stack.set_vexpand(true);
    m_pageArea.set_child(m_stack);
    m_body.append(m_pageArea);
    // Takes no room; what it holds renders out of sight.
    m_body.append(m_captureHost);
    set_child(m_body);

    signal_close_request().connect(
        [this] {
            // Answered on the next turn: closing a tab may rebuild this window's strip.
            Glib::signal_idle().connect_once([request = onCloseRequest] {
                if (request) request();
            });
            // True stops GTK's default handler, which would destroy the window.
            return true;
        },
        false);
    property_is_active().signal_changed().connect([this] {
        if (onActiveChange) onActiveChange();
    });
}

DocumentWindow::~DocumentWindow() {
    removeAllPages();
    if (m_updateCard) m_pageArea.remove_overlay(*m_updateCard);
    // The button sits in a box inside the tab strip, found here as its parent, and must leave it
    // before the unique_ptr destroys it.
    if (m_updateButton)
        if (auto* slot = dynamic_cast<Gtk::Box*>(m_updateButton->get_parent())) slot->remove(*m_updateButton);
}

void DocumentWindow::showUpdates(MorvexUpdater& updater, std::function<void()> checkNow) {
    // A second call changes nothing; the first updater and callback stay.
    if (m_updateCard) return;
    // `checkNow` is copied here and moved only into the button below, its last use.
    m_updateCard = std::make_unique<UpdateAvailableView>(updater, checkNow);
    m_pageArea.add_overlay(*m_updateCard);
    m_updateButton = std::make_unique<UpdateStripButton>(updater, std::move(checkNow));
    m_tabStrip.setUpdateButton(*m_updateButton);
}

bool DocumentWindow::hasPage(const Gtk::Widget& page) const {
    return page.get_parent() == &m_stack;
}

void DocumentWindow::addPage(Gtk::Widget& page) {
    // A widget can have one parent only, so a page already in the stack is not added again.
    if (!hasPage(page)) m_stack.add(page);
}

void DocumentWindow::removePage(Gtk::Widget& page) {
    if (hasPage(page)) m_stack.remove(page);
}

void DocumentWindow::showPage(Gtk::Widget& page) {
    // The stack can only show a child it already has.
    addPage(page);
    m_stack.set_visible_child(page);
}

void DocumentWindow::removeAllPages() {
    // Asks for the first child anew each time, as every removal changes the list.
    while (auto* page = m_stack.get_first_child())
        m_stack.remove(*page);
}

} // namespace morvex
