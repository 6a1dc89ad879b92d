/*
 * Puts a popover on a menu button and fills it with a new CanvasShareMenu at each showing. Showing
 * runs presentMenu; closing queues an idle dismissMenu, because the click that closed it may still
 * be running inside the menu. The menu reports back through three actions: close, save locally,
 * and whether a click outside may close the popover.
 */
#include "share/GitShareButton.h"

#include "document/CanvasModel.h"
#include "share/CanvasShareMenu.h"
#include "share/PopoverApplicationShortcuts.h"
#include "share/ShareViewStyle.h"
#include "store/AppStore.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace morvex {

using namespace share_views;

GitShareButton::GitShareButton(AppStore& store, DocumentFileSync& sync, ShareServices services)
    : m_store(store), m_sync(sync), m_services(std::move(services)) {
    installStyle();
    add_css_class("share-button");
    set_name("share-button");
    set_tooltip_text("Share");
    set_valign(Gtk::Align::CENTER);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    label->append(makeSymbol("square.and.arrow.up"));
    label->append(*Gtk::make_managed<Gtk::Label>("Share"));
    gtk_menu_button_set_child(gobj(), GTK_WIDGET(label->gobj()));

    m_popover.add_css_class("share-popover");
    m_popover.set_position(Gtk::PositionType::BOTTOM);
    m_popover.set_has_arrow(true);
    forwardApplicationShortcuts(m_popover);
    m_popover.signal_show().connect([this] { presentMenu(); });
    m_popover.signal_closed().connect([this] {
        // The menu may be closing from inside one of its own clicks.
        m_pendingDismissal.disconnect();
        m_pendingDismissal = Glib::signal_idle().connect([this] {
            // The popover may have been opened again before this turn, and its new menu must then
            // stay.
            if (!m_popover.get_visible()) dismissMenu();
            return false;
        });
    });
    set_popover(m_popover);
}

GitShareButton::~GitShareButton() {
    // The idle callback captures `this`, so it goes first; the popover then lets go of the menu
    // before the menu is destroyed.
    m_pendingDismissal.disconnect();
    m_popover.unset_child();
    m_menu.reset();
    unset_popover();
}

void GitShareButton::setPresented(bool presented) {
    if (presented == this->presented()) return;
    if (presented)
        popup();
    else
        popdown();
}

void GitShareButton::presentMenu() {
    // A removal still queued from the last closing would be out of date now.
    m_pendingDismissal.disconnect();
    // The old menu has to leave the popover before the assignment below destroys it.
    m_popover.unset_child();
    // The last menu may have gone while an operation had this switched off.
    m_popover.set_autohide(true);
    CanvasShareMenu::Actions actions{
        .close = [this] { popdown(); },
        .saveLocally = [this](bool inRepository) { saveLocally(inRepository); },
        // While an operation runs, a click outside does not close the popover.
        .dismissibleChanged = [this](bool dismissible) { setDismissible(dismissible); },
    };
    m_menu = std::make_unique<CanvasShareMenu>(m_store, m_sync, m_services, std::move(actions));
    m_popover.set_child(*m_menu);
}

void GitShareButton::setDismissible(bool dismissible) {
    // Returning when nothing changes spares an open popover the unmapping described below.
    if (m_popover.get_autohide() == dismissible) return;
    m_popover.set_autohide(dismissible);
    // The toolkit takes an open popover off the screen when this changes;
    // it stays open, so it is shown again as it was.
    if (m_popover.get_visible() && !m_popover.get_mapped()) gtk_widget_map(GTK_WIDGET(m_popover.gobj()));
}

void GitShareButton::dismissMenu() {
    m_popover.unset_child();
    m_menu.reset();
}

void GitShareButton::saveLocally(bool inRepository) {
    popdown();
    auto saveAs = m_services.saveAs;
    if (!saveAs) return;
    // The model is read when the wait ends, not at the click. A document that already has a
    // workspace or cloud reference is saved as a copy; any other is saved as itself.
    m_saveTask = m_services.queue.postAfter(kSavePanelDelay, [this, saveAs, inRepository] {
        const auto& model = m_store.model();
        bool copy = model.workspaceReference().has_value() || model.cloudReference().has_value();
        saveAs(copy, inRepository, [](bool) {});
    });
}

} // namespace morvex
