/*
 * Shows how far one provider's setup has come and offers the next step, with a menu for the less
 * common ones. The flow is one way: a click calls the shared AgentSetup, which publishes a change,
 * and update() then derives a fresh m_content and redraws from it. update() handles the status and
 * the menu, and leaves the line below the header to rebuildActionLine(). Signing out takes a
 * detour through a confirmation dialog before it reaches the setup.
 */
#include "agent/views/AgentProviderSetupRow.h"

#include "agent/AgentConversation.h"
#include "agent/AgentSignInCommand.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

#include <gdkmm/clipboard.h>
#include <gio/gio.h>
#include <giomm/menu.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

namespace morvex {

namespace {

using Action = AgentSetupRowContent::Action;

// Not negative, so they cannot be mistaken for GTK's built-in responses, such as the one for
// closing the dialog.
constexpr int kKeepSignInResponse = 0;
constexpr int kSignOutResponse = 1;

// The addresses are fixed web pages; the launch finishes on its own.
void openSetupAddress(std::string_view address) {
    g_app_info_launch_default_for_uri_async(std::string(address).c_str(), nullptr, nullptr, nullptr, nullptr);
}

} // namespace

AgentProviderSetupRow::AgentProviderSetupRow(AgentSetup& setup, AgentProvider provider)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_setup(setup), m_provider(provider) {
    InspectorStyle::install();
    set_halign(Gtk::Align::FILL);

    const std::string name(displayName(provider));
    m_name.set_markup("<span weight=\"medium\">" + Glib::Markup::escape_text(name) + "</span>");
    m_name.add_css_class(InspectorStyle::kValueText);
    m_name.set_halign(Gtk::Align::START);
    m_name.set_hexpand(true);
    m_status.add_css_class(InspectorStyle::kLabelText);
    m_header.set_valign(Gtk::Align::CENTER);
    m_header.append(m_name);
    m_header.append(m_status);

    m_actions->add_action("setup-guide", [provider] { openSetupAddress(setupURL(provider)); });
    m_actions->add_action("copy-sign-in-command", [this] { copySignInCommand(); });
    m_actions->add_action("refresh-status", [this] { m_setup.refresh(); });
    // Kept in a member because update() switches it on and off; it has to exist before the first
    // update() at the end of this constructor.
    m_signOut = m_actions->add_action("sign-out", [this] { confirmSignOut(); });
    insert_action_group(kActionGroup, m_actions);

    m_menuButton.set_has_frame(false);
    m_menuButton.set_always_show_arrow(false);
    auto* image = makeSymbolImage("ellipsis.circle", 13);
    // The menu must stay reachable where the desktop has no circled form.
    if (!image->get_visible()) setSymbol(*image, "ellipsis", 13);
    m_menuButton.set_child(*image);
    m_menuButton.set_tooltip_text(name + " connection options");
    // The button shows only a symbol, so assistive technology needs its name set here. The final
    // -1 ends GTK's variable argument list and must stay.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_menuButton.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   (name + " connection options").c_str(), -1);
    m_header.append(m_menuButton);

    append(m_header);
    append(m_actionLine);
    m_subscription = m_setup.observe([this](AgentSetup::Published) { update(); });
    update();
}

// m_subscription is declared before the widgets, so left alone it would be destroyed after them.
// Cancelling it first keeps a late change from calling update() on a row that is being taken
// apart.
AgentProviderSetupRow::~AgentProviderSetupRow() {
    m_subscription.cancel();
}

void AgentProviderSetupRow::update() {
    auto content = agentSetupRowContent(m_provider, m_setup);
    // Compared before m_content is overwritten. The menu is built again only when the sign-out
    // section comes or goes, so other changes leave its model in place. On the first call both
    // flags may be equal, and the missing model is what forces the build.
    bool menuChanged = content.offersSignOut != m_content.offersSignOut || !m_menuButton.get_menu_model();
    m_content = std::move(content);

    m_status.set_text(m_content.statusText.value_or(""));
    m_status.set_visible(m_content.statusText.has_value());

    if (menuChanged) {
        auto menu = Gio::Menu::create();
        auto main = Gio::Menu::create();
        const std::string group = std::string(kActionGroup) + ".";
        main->append("Provider setup guide", group + "setup-guide");
        main->append("Copy sign-in command", group + "copy-sign-in-command");
        main->append("Refresh status", group + "refresh-status");
        menu->append_section(main);
        if (m_content.offersSignOut) {
            auto signingOut = Gio::Menu::create();
            signingOut->append("Sign Out…", group + "sign-out");
            menu->append_section(signingOut);
        }
        m_menuButton.set_menu_model(menu);
    }
    m_signOut->set_enabled(m_content.signOutEnabled);
    rebuildActionLine();
}

void AgentProviderSetupRow::rebuildActionLine() {
    // m_shownAction starts empty, so the first call always builds. Later calls with the same kind
    // of action keep the widgets, so a running spinner is not restarted by each progress text, and
    // only the code after the switch refreshes them.
    if (m_shownAction != m_content.action) {
        m_shownAction = m_content.action;
        while (auto* child = m_actionLine.get_first_child())
            m_actionLine.remove(*child);
        // These pointed at managed widgets that went away with the removal above. They must be
        // null before the switch, as the code below it takes a pointer that is set for a widget on
        // the line.
        m_progressTitle = nullptr;
        m_cancel = nullptr;
        m_connect = nullptr;
        switch (m_content.action) {
        case Action::progress: {
            auto* spinner = Gtk::make_managed<Gtk::Spinner>();
            spinner->set_size_request(12, 12);
            spinner->start();
            m_actionLine.append(*spinner);
            m_progressTitle = Gtk::make_managed<Gtk::Label>();
            m_progressTitle->add_css_class(InspectorStyle::kLabelText);
            m_progressTitle->set_hexpand(true);
            m_progressTitle->set_halign(Gtk::Align::START);
            m_actionLine.append(*m_progressTitle);
            auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
            cancel->add_css_class("small-button");
            cancel->signal_clicked().connect([this] { m_setup.cancel(); });
            m_actionLine.append(*cancel);
            m_cancel = cancel;
            break;
        }
        case Action::installRuntime: {
            auto* link = Gtk::make_managed<Gtk::LinkButton>(std::string(kNodeWebsite), "Install Node.js");
            link->set_halign(Gtk::Align::START);
            m_actionLine.append(*link);
            break;
        }
        case Action::connect:
            m_connect = Gtk::make_managed<InspectorActionButton>(m_content.actionTitle,
                                                                 [this] { m_setup.connect(m_provider); });
            m_actionLine.append(*m_connect);
            break;
        case Action::none:
            break;
        }
    }
    // From here on the code runs on every update. At most one kind's pointers are set, so each
    // check touches only widgets of the action now shown.
    m_actionLine.set_visible(m_content.action != Action::none);
    if (m_progressTitle) m_progressTitle->set_text(m_content.actionTitle);
    if (m_cancel) m_cancel->set_visible(m_content.showsCancel);
    if (m_connect) {
        m_connect->set_label(m_content.actionTitle);
        m_connect->set_sensitive(m_content.actionEnabled);
    }
}

// The command is put together at each click from the current environment, so it follows the
// executable paths found at that moment.
void AgentProviderSetupRow::copySignInCommand() {
    auto command = agentSignInCommand(m_provider, AgentConversation::executablePaths(currentEnvironment()));
    get_clipboard()->set_text(command);
}

void AgentProviderSetupRow::confirmSignOut() {
    // One confirmation at a time. The enabled state is checked here as well, so a call that does
    // not come through the disabled action is also stopped.
    if (m_confirmation || !m_content.signOutEnabled) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    const std::string name(displayName(m_provider));
    m_confirmation = std::make_unique<Gtk::MessageDialog>(
        "Sign out of " + name + "?", false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    if (window) m_confirmation->set_transient_for(*window);
    m_confirmation->set_secondary_text(
        "This clears the provider’s saved CLI login on this computer and disconnects its running Morvex "
        "conversations.");
    m_confirmation->add_button("Cancel", kKeepSignInResponse);
    if (auto* signOut = m_confirmation->add_button("Sign Out", kSignOutResponse))
        signOut->add_css_class("destructive-action");
    // Pressing Enter keeps the sign-in; signing out takes a deliberate choice.
    m_confirmation->set_default_response(kKeepSignInResponse);
    m_confirmation->signal_response().connect([this](int response) {
        // Released on a later turn: this runs inside the dialog's own signal.
        std::shared_ptr<Gtk::MessageDialog> closing(m_confirmation.release());
        closing->hide();
        // The empty callback is there only to hold the last reference, so the dialog is destroyed
        // when the loop is next idle. m_confirmation is already null, so a new confirmation can be
        // opened from now on.
        Glib::signal_idle().connect_once([closing] {});
        // Closing the alert any other way keeps the sign-in.
        if (response == kSignOutResponse) m_setup.signOut(m_provider);
    });
    m_confirmation->present();
}

} // namespace morvex
