#pragma once

#include "platform/ObserverList.h"

#include <functional>
#include <gtkmm/window.h>
#include <memory>

namespace morvex {

class WorkspaceHub;
class WorkspacesSettingsView;

// The workspace settings, shown over the document window in front while the
// hub asks for them (a join, set-up or recovery link arrived, or a view
// asked); closing them tells the hub. One for the application: every window
// would otherwise show its own copy of the same pane.
class WorkspaceSettingsWindow {
  public:
    // `parent` names the window to show the settings over, none when there is none.
    WorkspaceSettingsWindow(WorkspaceHub& hub, std::function<Gtk::Window*()> parent);
    ~WorkspaceSettingsWindow();
    WorkspaceSettingsWindow(const WorkspaceSettingsWindow&) = delete;
    WorkspaceSettingsWindow& operator=(const WorkspaceSettingsWindow&) = delete;

    // The settings window while it is shown, else null.
    Gtk::Window* window() const { return m_window.get(); }

  private:
    void follow();
    void present();
    void dismiss();

    WorkspaceHub& m_hub;
    std::function<Gtk::Window*()> m_parent;
    std::unique_ptr<Gtk::Window> m_window;
    std::unique_ptr<WorkspacesSettingsView> m_view;
    ObserverList<>::Subscription m_showSettings;
    ObserverList<>::Subscription m_activation;
};

} // namespace morvex
