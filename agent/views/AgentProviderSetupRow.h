#pragma once

#include "agent/AgentProvider.h"
#include "agent/AgentSetup.h"
#include "agent/AgentSetupRowContent.h"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <memory>
#include <optional>

namespace Gtk {
class MessageDialog;
}

namespace morvex {

// Where one provider's setup stands and its next step: install Node.js, set
// the provider up, sign in, cancel the running step. Its menu holds the
// provider's setup guide, a copy of the sign-in command for a terminal, a
// status refresh and, once signed in, signing out after a confirmation.
// Everything it does goes through the shared setup.
class AgentProviderSetupRow : public Gtk::Box {
  public:
    // The action group of the row's menu, for the keyboard and for tests.
    static constexpr const char* kActionGroup = "agent-setup";

    AgentProviderSetupRow(AgentSetup& setup, AgentProvider provider);
    ~AgentProviderSetupRow() override;
    AgentProviderSetupRow(const AgentProviderSetupRow&) = delete;
    AgentProviderSetupRow& operator=(const AgentProviderSetupRow&) = delete;

    const AgentSetupRowContent& content() const { return m_content; }
    // The sign-out confirmation while it is shown.
    Gtk::MessageDialog* signOutConfirmation() const { return m_confirmation.get(); }

  private:
    void update();
    void rebuildActionLine();
    void copySignInCommand();
    void confirmSignOut();

    AgentSetup& m_setup;
    AgentProvider m_provider;
    AgentSetupRowContent m_content;
    std::optional<AgentSetupRowContent::Action> m_shownAction;
    ObserverList<AgentSetup::Published>::Subscription m_subscription;
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions = Gio::SimpleActionGroup::create();
    Glib::RefPtr<Gio::SimpleAction> m_signOut;

    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label m_name;
    Gtk::Label m_status;
    Gtk::MenuButton m_menuButton;
    Gtk::Box m_actionLine{Gtk::Orientation::HORIZONTAL, 8};
    // The action line's own widgets, made again when its kind changes.
    Gtk::Label* m_progressTitle = nullptr;
    Gtk::Widget* m_cancel = nullptr;
    Gtk::Button* m_connect = nullptr;
    std::unique_ptr<Gtk::MessageDialog> m_confirmation;
};

} // namespace morvex
