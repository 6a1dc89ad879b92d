#pragma once

#include "platform/ObserverList.h"

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Application;
class Notebook;
class Window;
} // namespace Gtk

namespace morvex {

class AgentSettingsView;
class AgentSetup;
class WorkspaceHub;
class WorkspaceWebLinksWindow;
class WorkspacesSettingsView;
struct WorkspaceConnectionProfile;

// The application's settings: a window with the Workspaces and Agents tabs,
// one for the whole application, opened from the menu (Ctrl+,) on the tab
// chosen last. Views below the application open it on a given tab through
// the application action AgentSettingsView::kOpenSettingsTabAction. While
// the workspace hub asks for its settings (a join, set-up or recovery link
// arrived, or a view asked), the window shows the Workspaces tab; closing
// the window or leaving that tab tells the hub.
class SettingsWindow {
  public:
    static constexpr const char* kTabKey = "Morvex.settingsTab";
    static constexpr const char* kWorkspacesTab = "workspaces";
    static constexpr const char* kAgentsTab = "agents";
    // The application action that opens the window on the tab chosen last.
    static constexpr const char* kOpenAction = "settings";

    // Adds the two opening actions to `application`; `parent` names the
    // window to open over, none when there is none.
    SettingsWindow(Gtk::Application& application, WorkspaceHub& hub, AgentSetup& setup,
                   std::function<Gtk::Window*()> parent);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // On the tab chosen last ("workspaces" the first time).
    void present();
    // On `tab`, which counts as chosen; an unknown name opens the Workspaces tab.
    void present(const std::string& tab);

    // Null until first shown.
    Gtk::Window* window() const { return m_window.get(); }
    // The tab stored as chosen last.
    static std::string storedTab();

  private:
    void build();
    void show(const std::string& tab);
    void followHub();
    void showWebLinks(const WorkspaceConnectionProfile& profile);

    Gtk::Application& m_application;
    WorkspaceHub& m_hub;
    AgentSetup& m_setup;
    std::function<Gtk::Window*()> m_parent;
    std::unique_ptr<Gtk::Window> m_window;
    // The web links of one workspace, over the window; a new one each time.
    std::unique_ptr<WorkspaceWebLinksWindow> m_webLinks;
    Gtk::Notebook* m_tabs = nullptr;
    bool m_showingTab = false;
    ObserverList<>::Subscription m_hubShowsSettings;
    ObserverList<>::Subscription m_hubActivation;
};

} // namespace morvex
