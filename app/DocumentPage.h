#pragma once

#include "app/DocumentOpeningView.h"
#include "app/HomeView.h"
#include "share/DocumentWorkspaceView.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <memory>

namespace morvex {

// What a window shows under its tab strip while a tab is in front: the tab's
// document area (the canvas under its file-sync notices), or the Home view on
// a Home tab. It moves between windows with its tab, keeping the canvas and
// its web views alive.
class DocumentPage : public Gtk::Box {
  public:
    DocumentPage(AppStore& store, DocumentFileSync& sync, Gtk::Widget& canvas, ShareSaveAs saveAs);
    ~DocumentPage() override;
    DocumentPage(const DocumentPage&) = delete;
    DocumentPage& operator=(const DocumentPage&) = delete;

    // A Home tab's page shows the Home view, made when first shown.
    void setHome(bool home);
    DocumentWorkspaceView& workspaceView() { return m_workspace; }
    // The Home view once the page has shown it, else null.
    HomeView* homeView() const { return m_home.get(); }
    // The roads the Home view opens files through, kept for when it is made.
    void setHomeActions(HomeView::Actions actions);
    // Covers the document area with the progress of a file being read into the tab.
    void showOpening(const std::filesystem::path& file, DocumentOpeningView::OpeningSource opening);
    void hideOpening();
    DocumentOpeningView& openingView() { return m_opening; }

  private:
    // The document area with the opening progress over it.
    Gtk::Overlay m_documentArea;
    DocumentWorkspaceView m_workspace;
    DocumentOpeningView m_opening;
    HomeView::Actions m_homeActions;
    std::unique_ptr<HomeView> m_home;
};

} // namespace morvex
