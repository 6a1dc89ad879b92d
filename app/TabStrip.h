#pragma once

#include "platform/Uuid.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/windowhandle.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// One tab as the strip draws it.
struct TabStripItem {
    Uuid tabID;
    std::string title;
    // The full path of the tab's file, else its title.
    std::string tooltip;
    // A workspace document shows a cloud in place of the document symbol.
    bool isWorkspaceDocument = false;
    bool showsUnsavedMark = false;
    bool isActive = false;
    // A file is being read into the tab: a spinner in place of its symbol.
    bool isOpening = false;

    bool operator==(const TabStripItem&) const = default;
};

struct TabStripState {
    std::vector<TabStripItem> tabs;
    bool homeActive = false;

    bool operator==(const TabStripState&) const = default;
};

// What the strip's controls ask for. Each runs on the turn after the click or
// drop, so an action may rebuild or remove the strip that called it.
struct TabStripActions {
    std::function<void()> showHome;
    std::function<void()> newTab;
    std::function<void(const Uuid&)> selectTab;
    std::function<void(const Uuid&)> closeTab;
    std::function<void(const Uuid&)> detachTab;
    // The dragged tab goes before the target tab.
    std::function<void(const Uuid&, const Uuid&)> moveTab;
};

// The application's own tab strip across the top of a document window: a
// drag area, the Home button, the tabs (scrolling sideways when they do not
// fit), the new-tab button, and more drag area.
class TabStrip : public Gtk::Box {
  public:
    static constexpr int kHeight = 42;

    explicit TabStrip(TabStripActions actions);
    ~TabStrip() override;
    TabStrip(const TabStrip&) = delete;
    TabStrip& operator=(const TabStrip&) = delete;

    void update(const TabStripState& state);
    // The controls at the end of the strip, which belong to the tab in front
    // (none for a Home tab); the strip shows them without owning them.
    void setTrailingControls(const std::vector<Gtk::Widget*>& controls);
    // The window's update button, before every tab's controls; the strip
    // shows it without owning it.
    void setUpdateButton(Gtk::Widget& button);
    // The width a tab takes: its whole content while that fits the bounds.
    int widthOfTab(Gtk::Widget& tab);

  private:
    // A tab's widgets and what they show.
    struct MadeTab {
        TabStripItem item;
        Gtk::Widget* tab = nullptr;
        Gtk::Button* body = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Button* close = nullptr;
    };
    MadeTab makeTab(const TabStripItem& item);
    // Whether the tabs made show `tabs` once given their texts and states:
    // the same tabs in the same order, each with the same parts.
    bool madeTabsFit(const std::vector<TabStripItem>& tabs) const;
    void showOnMadeTab(MadeTab& made, const TabStripItem& item);
    void defer(std::function<void()> action);

    TabStripActions m_actions;
    Gtk::WindowHandle m_leadingDragArea;
    Gtk::Button* m_homeButton = nullptr;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_tabs{Gtk::Orientation::HORIZONTAL};
    Gtk::WindowHandle m_trailingDragArea;
    Gtk::Box m_updateSlot{Gtk::Orientation::HORIZONTAL};
    Gtk::Box m_trailingGroup{Gtk::Orientation::HORIZONTAL};
    // One context menu for every tab, pointed at the tab that was right-clicked.
    Gtk::PopoverMenu m_tabMenu;
    Uuid m_menuTab;
    // What the tabs show: the window asks again at every change of any tab,
    // and making the tabs anew costs a layout of the strip.
    std::optional<TabStripState> m_shown;
    std::vector<MadeTab> m_made;
};

} // namespace morvex
