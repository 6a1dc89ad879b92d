#pragma once

#include "platform/MainQueue.h"
#include "share/ShareServices.h"

#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <memory>
#include <sigc++/connection.h>

namespace morvex {

class AppStore;
class CanvasShareMenu;
class DocumentFileSync;

// The "Share" button at the trailing end of a document tab's strip. Pressing
// it opens the Share popover, and pressing it again closes it; each opening
// starts the popover afresh on its overview.
class GitShareButton : public Gtk::MenuButton {
  public:
    // How long a local copy waits for the popover to have gone before the
    // save panel opens.
    static constexpr std::chrono::milliseconds kSavePanelDelay{150};

    GitShareButton(AppStore& store, DocumentFileSync& sync, ShareServices services);
    ~GitShareButton() override;
    GitShareButton(const GitShareButton&) = delete;
    GitShareButton& operator=(const GitShareButton&) = delete;

    // The popover is open.
    bool presented() const { return m_popover.get_visible(); }
    void setPresented(bool presented);
    // What the button does when pressed.
    void toggle() { setPresented(!presented()); }
    // The popover's content while it is open, else null.
    CanvasShareMenu* menu() const { return m_menu.get(); }
    Gtk::Popover& popover() { return m_popover; }

  private:
    void presentMenu();
    void dismissMenu();
    void setDismissible(bool dismissible);
    void saveLocally(bool inRepository);

    AppStore& m_store;
    DocumentFileSync& m_sync;
    ShareServices m_services;
    Gtk::Popover m_popover;
    std::unique_ptr<CanvasShareMenu> m_menu;
    sigc::connection m_pendingDismissal;
    // The local copy's wait outlives the popover, not the button.
    Timer m_saveTask;
};

} // namespace morvex
