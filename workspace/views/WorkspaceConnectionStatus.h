#pragma once

#include "platform/ObserverList.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/views/WorkspaceViewSupport.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class WorkspaceHub;

// One person in the people list of a workspace canvas: their name, the
// branches they last reported, and buttons that show them on the canvas and
// follow them (both disabled while their position is unknown).
class WorkspacePersonRow : public Gtk::Box {
  public:
    WorkspacePersonRow(std::string name, std::vector<std::string> branches, bool canLocate, bool following,
                       std::function<void()> reveal, std::function<void()> toggleFollowing);
};

// The tab strip's control for a canvas stored in a workspace: how the canvas
// stands with its workspace ("Needs attention", "Saving…", also while the
// canvas is being opened, "Live · n", "Reconnecting…") and a popover naming
// the workspace, with invitations for owners, the canvas link, the workspace
// settings, failures with "Try again", and the people on the canvas. It hides
// itself, taking no space, while the tab's canvas has no workspace reference,
// and redraws whenever the controller publishes a change. The invitation it
// created and the last invitation failure live as long as the control.
class WorkspaceConnectionStatus : public Gtk::Box {
  public:
    static constexpr int kPopoverWidth = 360;

    // Looks workspaces up in WorkspaceHub::shared().
    explicit WorkspaceConnectionStatus(std::shared_ptr<WorkspaceDocumentController> controller);
    WorkspaceConnectionStatus(std::shared_ptr<WorkspaceDocumentController> controller, WorkspaceHub& hub);
    ~WorkspaceConnectionStatus() override;
    WorkspaceConnectionStatus(const WorkspaceConnectionStatus&) = delete;
    WorkspaceConnectionStatus& operator=(const WorkspaceConnectionStatus&) = delete;

    // Reads the controller and its model again; for owners that know the
    // tab's document changed in a way the controller did not publish.
    void refresh();

    bool showingStatus() const { return m_showingStatus; }
    void setShowingStatus(bool showing);

  private:
    struct State;

    void build();
    void rebuildPopover();
    void invite();
    void copyCanvasLink();
    void openSettings();

    std::shared_ptr<WorkspaceDocumentController> m_controller;
    WorkspaceHub& m_hub;
    // The invitation request holds it weakly and finds out whether the control is gone.
    std::shared_ptr<State> m_state;
    bool m_showingStatus = false;

    // Owned by the widget tree, which releases the button, its popover and
    // their contents together.
    Gtk::MenuButton* m_button = nullptr;
    Gtk::Box* m_buttonContent = nullptr;
    Gtk::Image* m_symbol = nullptr;
    Gtk::Label* m_label = nullptr;
    Gtk::Popover* m_popover = nullptr;
    Gtk::Box* m_popoverContent = nullptr;
    std::unique_ptr<workspace_views::Coalescer> m_rebuild;
    WorkspaceDocumentController::Subscription m_controllerSubscription;
    ObserverList<>::Subscription m_connectionsSubscription;
};

} // namespace morvex
