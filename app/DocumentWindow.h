#pragma once

#include "app/TabStrip.h"
#include "app/UpdateAvailableView.h"
#include "platform/Uuid.h"
#include "preview/OffscreenCaptureHost.h"

#include <functional>
#include <giomm/menumodel.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>
#include <memory>

namespace morvex {

// The window of one tab group: the menu bar and window buttons, the tab
// strip, and under them the page of the tab in front. Tabs move between
// windows by moving their pages; the window never owns a page.
class DocumentWindow : public Gtk::ApplicationWindow {
  public:
    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 920;
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 480;

    DocumentWindow(const Uuid& groupID, const Glib::RefPtr<Gio::MenuModel>& menuBar, TabStripActions actions);
    ~DocumentWindow() override;
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    const Uuid& groupID() const { return m_groupID; }
    void setGroupID(const Uuid& id) { m_groupID = id; }

    // Where captures of this window's tabs render out of sight.
    OffscreenCaptureHost& captureHost() { return m_captureHost; }
    bool hasPage(const Gtk::Widget& page) const;
    void addPage(Gtk::Widget& page);
    void removePage(Gtk::Widget& page);
    void showPage(Gtk::Widget& page);
    // Pages go when their tabs close or move; removes whatever is left.
    void removeAllPages();

    TabStrip& tabStrip() { return m_tabStrip; }
    // The update reminder over the page and the strip's update button, both
    // following `updater`; `checkNow` starts the check the person asked for.
    void showUpdates(MorvexUpdater& updater, std::function<void()> checkNow);
    UpdateAvailableView* updateCard() { return m_updateCard.get(); }
    UpdateStripButton* updateButton() { return m_updateButton.get(); }

    // The window's close button asks the tab in front to close; the window
    // itself only goes when the application lets it.
    std::function<void()> onCloseRequest;
    // The window gained or lost the keyboard focus.
    std::function<void()> onActiveChange;

  private:
    Uuid m_groupID;
    Gtk::Box m_titleBar{Gtk::Orientation::VERTICAL};
    Gtk::Box m_menuRow{Gtk::Orientation::HORIZONTAL};
    TabStrip m_tabStrip;
    Gtk::Box m_body{Gtk::Orientation::VERTICAL};
    Gtk::Overlay m_pageArea;
    Gtk::Stack m_stack;
    OffscreenCaptureHost m_captureHost;
    std::unique_ptr<UpdateAvailableView> m_updateCard;
    std::unique_ptr<UpdateStripButton> m_updateButton;
};

} // namespace morvex
