/*
 * Lays out an indicator, the status text and a menu button from a summary taken once at
 * construction; later changes in the store do not reach it. The menu entries refer to actions by
 * name, and those actions sit in a group installed on this row, where the menu button inside it
 * can find them. Their handlers refer to the store, so it must outlive the row.
 */
#include "sidebar/ConnectionStatusRow.h"

#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/menu.h>
#include <gtkmm/spinner.h>

namespace morvex {

using namespace library_views;

ConnectionStatusRow::ConnectionStatusRow(AppStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 7), m_summary(ConnectionSummary::of(store)) {
    installStyle();
    set_size_request(-1, 24);

    if (m_summary.indicator == ConnectionSummary::Indicator::spinner) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_size_request(10, 10);
        spinner->start();
        append(*spinner);
    } else {
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->add_css_class("library-dot");
        // Checking and starting took the spinner branch, so whatever is not healthy here is
        // attention.
        dot->add_css_class(m_summary.indicator == ConnectionSummary::Indicator::healthy ? "healthy"
                                                                                        : "attention");
        dot->set_valign(Gtk::Align::CENTER);
        append(*dot);
    }

    auto& status = makeLabel(m_summary.statusText, {"library-status-text"});
    status.set_hexpand(true);
    append(status);

    m_options.set_child(*makeSymbolImage("ellipsis", 12));
    m_options.set_has_frame(false);
    m_options.set_always_show_arrow(false);
    m_options.add_css_class("library-plain");
    m_options.add_css_class("library-copy");
    m_options.set_tooltip_text("Storybook connection options");
    setAccessibleLabel(m_options, "Storybook connection options");
    m_options.set_valign(Gtk::Align::CENTER);
    addActions(store);
    append(m_options);
}

void ConnectionStatusRow::addActions(AppStore& store) {
    auto menu = Gio::Menu::create();
    // Without a known address the whole server section is left out, and the copy action is not
    // registered either.
    if (auto address = store.knownStorybookURL()) {
        auto server = Gio::Menu::create();
        // Items without an action read as plain text.
        g_menu_append(server->gobj(), address->c_str(), nullptr);
        // With no workspace service the server counts as started externally.
        bool owned = store.workspaceService() && store.workspaceService()->ownsStorybookServer();
        g_menu_append(server->gobj(), owned ? "Started by Morvex" : "Started externally", nullptr);
        // The handler holds its own copy of the address, because the local one is gone by the time
        // the entry is chosen.
        m_actions->add_action("copy-address",
                              [this, address = *address] { get_clipboard()->set_text(address); });
        server->append("Copy Storybook address", "connection.copy-address");
        menu->append_section("Storybook server", server);
    }
    auto recovery = Gio::Menu::create();
    m_actions->add_action("change-address", [&store] { store.presentStorybookAddressPanel(); });
    recovery->append("Change Storybook address…", "connection.change-address");
    // The action and its entry are added together, so the menu never names an action the group
    // lacks.
    if (store.model().workspace()) {
        m_actions->add_action("locate-project", [&store] { store.presentReconnectPanel(); });
        recovery->append("Locate project…", "connection.locate-project");
    }
    m_actions->add_action("details", [&store] { store.presentConnectionDetails(); });
    recovery->append("Connection details…", "connection.details");
    m_actions->add_action("copy-diagnostics", [&store] { store.copyConnectionDetails(); });
    recovery->append("Copy diagnostics for agent", "connection.copy-diagnostics");
    // A section without a label is set apart from the one above by a separator alone.
    menu->append_section(recovery);

    m_options.set_menu_model(menu);
    // The group name must match the "connection." prefix of the entries; under another name they
    // would find no action and stay disabled.
    insert_action_group("connection", m_actions);
}

} // namespace morvex
