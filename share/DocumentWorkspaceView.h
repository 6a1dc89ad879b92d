#pragma once

#include "platform/ObserverList.h"
#include "share/DocumentStatusView.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

namespace morvex {

// The document area of a tab: the file-sync banner above the canvas with its
// side panels. While the sync is paused the canvas takes no input and is
// dimmed, and it gives up the keyboard focus; after a reload from disk a
// short "Updated from disk" notice shows; and whenever the application
// becomes active the file is looked at again.
class DocumentWorkspaceView : public Gtk::Box {
  public:
    // `content` is the tab's canvas with its side panels; it stays the
    // caller's and is let go of when this view goes, so it can move on.
    DocumentWorkspaceView(AppStore& store, DocumentFileSync& sync, Gtk::Widget& content, ShareSaveAs saveAs);
    ~DocumentWorkspaceView() override;
    DocumentWorkspaceView(const DocumentWorkspaceView&) = delete;
    DocumentWorkspaceView& operator=(const DocumentWorkspaceView&) = delete;

    DocumentStatusView& statusView() { return m_status; }
    // The canvas is locked and dimmed.
    bool isLocked() const { return m_locked; }
    bool showsUpdatedNotice() const { return m_notice.get_visible(); }

  private:
    void follow();

    DocumentFileSync& m_sync;
    Gtk::Widget& m_content;
    DocumentStatusView m_status;
    Gtk::Overlay m_overlay;
    Gtk::Box m_dimmer;
    Gtk::Box m_notice{Gtk::Orientation::HORIZONTAL, 6};
    bool m_locked = false;
    ObserverList<>::Subscription m_syncSubscription;
    ObserverList<>::Subscription m_activationSubscription;
};

} // namespace morvex
