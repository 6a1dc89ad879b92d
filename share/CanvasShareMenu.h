#pragma once

#include "cloud/controller/CloudDocumentController.h"
#include "platform/ObserverList.h"
#include "share/CopyMark.h"
#include "share/GitShareLocation.h"
#include "share/ShareRules.h"
#include "share/ShareServices.h"
#include "share/ShareWebPage.h"
#include "store/AppStore.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <filesystem>
#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <memory>
#include <optional>
#include <sigc++/connection.h>
#include <string>

namespace morvex {

class DocumentFileSync;

// The content of the Share popover of a document tab: a header with the
// page's title and the way back, and the page below it. It starts on the
// overview each time it is built; the Share button builds one per
// presentation, so nothing of one presentation reaches the next.
//
// The popover never changes the document. It copies texts, moves between its
// pages, and starts the tab's own operations (a local copy, a workspace save).
class CanvasShareMenu : public Gtk::Box {
  public:
    struct Actions {
        // Closes the popover.
        std::function<void()> close;
        // Closes the popover, then saves a local copy through the tab once it
        // has gone; `inRepository` starts the save panel in the repository.
        std::function<void(bool inRepository)> saveLocally;
        // Told when whether the popover may be dismissed by a click outside changes.
        std::function<void(bool dismissible)> dismissibleChanged;
    };

    CanvasShareMenu(AppStore& store, DocumentFileSync& sync, const ShareServices& services, Actions actions);
    ~CanvasShareMenu() override;
    CanvasShareMenu(const CanvasShareMenu&) = delete;
    CanvasShareMenu& operator=(const CanvasShareMenu&) = delete;

    SharePage page() const { return m_page; }
    const std::optional<std::string>& error() const { return m_error; }
    // An operation runs that the popover must stay open for.
    bool isBusy() const { return m_inviting || m_exporting || m_web.isBusy(); }
    // The document's place in its Git repository, once read; the read runs
    // while `loadingLocation`.
    const std::optional<GitShareLocation>& location() const { return m_location; }
    bool loadingLocation() const { return m_loading; }

  private:
    void show(SharePage page);
    void scheduleRebuild();
    void rebuild();
    void buildOverview(Gtk::Box& body);
    void buildWorkspaceBlock(Gtk::Box& body);
    void buildWorkspacePage(Gtk::Box& body);
    void buildInvitationPage(Gtk::Box& body);
    Gtk::Widget& route(const std::string& title, const std::string& detail, std::string_view symbol,
                       SharePage target);
    void copy(const std::string& text, std::string key);
    void copyFileLink();
    void saveAndCopyLink();
    void openSettings();
    void invite();
    void setInviting(bool inviting);
    void updateDismissible();

    // The repository page and the read of the file's Git location that feeds
    // it (ShareRepositoryPage.cpp).
    void loadLocation();
    void buildRepositoryPage(Gtk::Box& page);

    // The export page (CanvasShareMenuExport.cpp).
    std::vector<CanvasNode> exportItems() const;
    std::string exportScopeText() const;
    void buildExportPage(Gtk::Box& page);
    void exportPNG(bool download);
    void renderPNG(std::vector<CanvasNode> nodes, std::optional<std::filesystem::path> destination);
    void exportHTML();
    void setExporting(bool exporting);

    AppStore& m_store;
    DocumentFileSync& m_sync;
    ShareServices m_services;
    Actions m_actions;

    SharePage m_page = SharePage::overview;
    CopyMark m_copied;
    std::optional<std::string> m_invitation;
    bool m_inviting = false;
    bool m_exporting = false;
    bool m_entireCanvas = false;
    std::optional<std::string> m_error;
    // The web page, its state and its operations.
    ShareWebPage m_web;
    std::optional<GitShareLocation> m_location;
    bool m_loading = false;
    // The file the last location read was for; the read is run again when
    // the document's file changes.
    std::optional<std::optional<std::filesystem::path>> m_locationFile;
    // Only the latest read may write the location.
    unsigned m_locationRead = 0;

    Gtk::Label m_title;
    Gtk::Button m_back;
    Gtk::Box m_body{Gtk::Orientation::VERTICAL, 8};
    sigc::connection m_pendingRebuild;
    // Answers that arrive after the popover has gone find this expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<ObserverList<>::Subscription> m_hubSubscriptions;
    AppStore::Subscription m_storeSubscription;
    ObserverList<>::Subscription m_syncSubscription;
    // A cloud save that runs holds back the saves the pages offer.
    CloudDocumentController::Subscription m_cloudSubscription;
    WorkspaceDocumentController::Subscription m_workspaceSubscription;
};

} // namespace morvex
