#pragma once

#include "platform/ObserverList.h"
#include "store/AppStore.h"

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace Gtk {
class Application;
}

namespace morvex {

class AppDelegate;
class MainQueue;

// The menu bar and the application's commands with their keys (Ctrl where
// the desktop's convention elsewhere has Command). Every command acts on the
// active tab or on the delegate's tab and window operations; titles of the
// recent files and enabled states follow the delegate and the recent list.
// A command runs on the turn after its menu item or key: it may close the
// window whose menu or keys asked for it.
class AppCommands {
  public:
    AppCommands(Gtk::Application& application, MainQueue& queue);
    AppCommands(const AppCommands&) = delete;
    AppCommands& operator=(const AppCommands&) = delete;

    // Shared by every window's menu bar; filled once attached.
    Glib::RefPtr<Gio::Menu> menuBar() const { return m_menuBar; }
    // Installs the commands over the delegate, which outlives this object's use.
    void attach(AppDelegate& delegate);

  private:
    void addAction(const std::string& name, std::function<void()> action);
    // The canvas and window commands the command bar lists, and the bar itself.
    void addCommandBarActions(AppDelegate& delegate);
    void buildMenus();
    void rebuildRecentMenu();
    void updateEnabledStates();
    // The View items' titles say what choosing them does to the active tab's panels.
    void rebuildViewMenu();
    // Commands that act on the canvas selection are offered only with one.
    void updateSelectionCommands();
    void followActiveStore();

    Gtk::Application& m_application;
    MainQueue& m_queue;
    AppDelegate* m_delegate = nullptr;
    Glib::RefPtr<Gio::Menu> m_menuBar = Gio::Menu::create();
    Glib::RefPtr<Gio::Menu> m_recentFiles = Gio::Menu::create();
    Glib::RefPtr<Gio::Menu> m_viewItems = Gio::Menu::create();
    // Whether the View menu was last made for a hidden library and a hidden
    // inspector: every change of any tab asks, and a menu made anew is
    // taken in again by the menu bar.
    std::optional<std::pair<bool, bool>> m_viewMenuMadeFor;
    std::weak_ptr<AppStore> m_followedStore;
    AppStore::Subscription m_storeObserver;
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> m_actions;
    ObserverList<>::Subscription m_revisionObserver;
    ObserverList<>::Subscription m_recentsObserver;
    ObserverList<>::Subscription m_updaterObserver;
};

} // namespace morvex
