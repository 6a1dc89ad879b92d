#pragma once

#include "share/DocumentWorkspaceView.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace morvex {

// What a window shows under its tab strip while a tab is in front: the tab's
// document area (the canvas under its file-sync notices), or the Home view on
// a Home tab. It moves between windows with its tab, keeping the canvas and
// its web views alive.
class DocumentPage : public Gtk::Box {
  public:
    DocumentPage(AppStore& store, DocumentFileSync& sync, Gtk::Widget& canvas, ShareSaveAs saveAs);
    DocumentPage(const DocumentPage&) = delete;
    DocumentPage& operator=(const DocumentPage&) = delete;

    void setHome(bool home);
    DocumentWorkspaceView& workspaceView() { return m_workspace; }

  private:
    DocumentWorkspaceView m_workspace;
    // FIXME: the Home view (locations, search, local and workspace files) once it exists.
    Gtk::Label m_home{"Home"};
};

} // namespace morvex
