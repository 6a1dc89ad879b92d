#pragma once

#include "app/HomeRules.h"
#include "app/WidthLimit.h"
#include "inspector/InspectorHeader.h"
#include "inspector/SidebarPanel.h"
#include "platform/ObserverList.h"
#include "workspace/client/WorkspaceRecords.h"
#include "workspace/views/WorkspaceFilesSheet.h"

#include <filesystem>
#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class RecentDocuments;
class WorkspaceHub;

// The content of a Home tab: a file browser over the recent local files and
// the canvases of the selected workspace, filtered by name and opened with a
// click, with the two ways to start without a file: "Open…" and "New canvas".
// It holds no document; what it opens goes through the application's roads.
class HomeView : public Gtk::Box {
  public:
    // The application's roads; an empty one makes its button do nothing.
    struct Actions {
        // The open panel for document files.
        std::function<void()> openPanel;
        // A new untitled canvas in a tab of this window.
        std::function<void()> newCanvas;
        // Opens the file in a tab, or brings forward the tab showing it.
        std::function<void(const std::filesystem::path&)> openFile;
        OpenWorkspaceDocument openWorkspaceDocument;
        // The application's settings window.
        std::function<void()> openSettings;
        // The cloud sheet: sign in, then open a cloud document.
        std::function<void()> openCloud;
    };

    // Lists through RecentDocuments::shared() and WorkspaceHub::shared().
    HomeView();
    HomeView(RecentDocuments& recents, WorkspaceHub& hub);
    ~HomeView() override;
    HomeView(const HomeView&) = delete;
    HomeView& operator=(const HomeView&) = delete;

    void setActions(Actions actions) { m_actions = std::move(actions); }

    HomeLocation location() const { return m_location; }
    void setLocation(HomeLocation location);
    // Reads the selected workspace's canvases again.
    void loadWorkspace();
    bool workspaceLoading() const { return m_workspaceLoading; }

  private:
    void buildSidebar();
    void buildMainColumn();
    // Brings every part of the page in line with the state.
    void refresh();
    void refreshSidebar();
    void fillWorkspaceSection(Gtk::Box& content);
    void fillLocalSection(Gtk::Box& content);
    Gtk::Box& fileSection(const std::string& title);
    Gtk::Button& fileRow(Gtk::Box& into, const std::string& title, const std::string& detail,
                         std::string_view symbol, std::function<void()> action);
    void openWorkspaceFile(const WorkspaceFile& file);
    void setLoading(bool loading);

    RecentDocuments& m_recents;
    WorkspaceHub& m_hub;
    Actions m_actions;

    HomeLocation m_location = HomeLocation::all;
    std::vector<WorkspaceFile> m_workspaceFiles;
    bool m_workspaceLoading = false;
    std::optional<std::string> m_workspaceError;

    SidebarPanel m_sidebar;
    InspectorHeader m_sidebarHeader{"Morvex"};
    Gtk::Box m_locationRows{Gtk::Orientation::VERTICAL, 8};
    std::vector<Gtk::Button*> m_locationButtons;
    Gtk::Separator m_divider{Gtk::Orientation::VERTICAL};
    Gtk::Box m_main{Gtk::Orientation::VERTICAL, 24};
    Gtk::Label m_title;
    Gtk::Entry m_search;
    Gtk::Spinner m_spinner;
    Gtk::Button m_refresh;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_sections{Gtk::Orientation::VERTICAL, 20};
    // The column reads badly across a wide window: 1000 points and its padding at most.
    WidthLimit m_column{1000 + 2 * 40};

    ObserverList<>::Subscription m_recentsSubscription;
    ObserverList<>::Subscription m_selectionSubscription;
    ObserverList<>::Subscription m_connectionsSubscription;
    // Replies that come back after the view has gone find it expired.
    std::shared_ptr<HomeView*> m_lifetime;
};

} // namespace morvex
