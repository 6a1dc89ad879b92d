#pragma once

#include "platform/ObserverList.h"
#include "platform/Uuid.h"
#include "workspace/views/WorkspaceViewSupport.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class WorkspaceHub;
struct WorkspaceConnectionProfile;

// The Workspaces pane: join a workspace from a pasted link, set one up on the
// user's own Cloudflare account through a coding agent, and manage the
// workspaces saved on this computer, their people and invitations. Every
// request goes through the hub; the pane keeps only what it shows meanwhile
// (the typed name and link, the message line, the invitation last created,
// the people of the selected workspace) and writes nothing to disk.
//
// Each time the pane is mapped it takes the hub's incoming link into its link
// field and clears its message line; while mapped it follows later incoming
// links. The settings window shows it as its "Workspaces" tab, the document
// window as a sheet while the hub's showSettings is set.
class WorkspacesSettingsView : public Gtk::Box {
  public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 650;

    // What the pane asks of the window around it.
    struct Actions {
        // "Manage web links…" of a saved workspace; none: the item does nothing.
        std::function<void(const WorkspaceConnectionProfile&)> manageWebLinks;
    };

    // Bound to WorkspaceHub::shared().
    WorkspacesSettingsView();
    explicit WorkspacesSettingsView(WorkspaceHub& hub, Actions actions = {});
    ~WorkspacesSettingsView() override;
    WorkspacesSettingsView(const WorkspacesSettingsView&) = delete;
    WorkspacesSettingsView& operator=(const WorkspacesSettingsView&) = delete;

    void setActions(Actions actions);

    // The message line's text; none while the line is hidden.
    const std::optional<std::string>& message() const { return m_message; }

  private:
    struct State;

    void build();
    void appeared();
    void disappeared();
    void incomingLinkChanged();
    void selectionChanged();
    void join();
    void copyPrompt(const std::string& prompt);
    void setMessage(std::optional<std::string> message);
    void updateJoinButton();
    void rebuild();
    void rebuildWorkspaces();
    void rebuildInvitation();
    void rebuildPeople();
    void loadMembers();
    void invite(const WorkspaceConnectionProfile& profile, bool device);
    void withdrawInvitation();
    void confirmForget(const WorkspaceConnectionProfile& profile);
    void confirmRemoval(const Uuid& memberID);
    void removeMember();
    // A modal confirmation with "Cancel" and one destructive `action`;
    // `answered` learns whether the action was chosen.
    void showDialog(const std::string& title, const std::string& message, const std::string& action,
                    std::function<void(bool)> answered);
    Gtk::Widget& makeWorkspaceRow(const WorkspaceConnectionProfile& profile);

    WorkspaceHub& m_hub;
    Actions m_actions;
    // Running requests hold it weakly: a reply that finds it gone finds the
    // pane closed and changes nothing.
    std::shared_ptr<State> m_state;
    std::optional<std::string> m_message;

    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_form{Gtk::Orientation::VERTICAL};
    Gtk::Box m_workspaceRows{Gtk::Orientation::VERTICAL};
    Gtk::Label m_noWorkspaces;
    Gtk::Entry m_nameField;
    Gtk::Entry m_linkField;
    Gtk::Button m_joinButton;
    Gtk::Box m_invitationSection{Gtk::Orientation::VERTICAL};
    Gtk::Box m_peopleSection{Gtk::Orientation::VERTICAL};
    Gtk::Label m_messageLabel;
    std::unique_ptr<Gtk::Window> m_dialog;
    std::unique_ptr<workspace_views::Coalescer> m_rebuild;
    ObserverList<>::Subscription m_connectionsSubscription;
    ObserverList<>::Subscription m_selectionSubscription;
    ObserverList<>::Subscription m_incomingSubscription;
    // The incoming link as last seen, so only a real change counts.
    std::string m_seenIncomingLink;
    bool m_shown = false;
};

} // namespace morvex
