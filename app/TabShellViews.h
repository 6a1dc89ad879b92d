#pragma once

#include "cloud/views/CloudDocumentsSheet.h"
#include "cloud/views/CloudSaveStatus.h"
#include "share/GitShareButton.h"
#include "workspace/views/WorkspaceConnectionStatus.h"
#include "workspace/views/WorkspaceFilesSheet.h"

#include <functional>
#include <gtkmm/window.h>
#include <memory>
#include <sigc++/connection.h>
#include <vector>

namespace morvex {

class AppStore;
class DocumentWindow;
class MainQueue;
class MorvexDocumentContext;
class PreviewCaptureService;
class WorkspaceWebCapture;
struct CloudDocumentRow;

// What a tab's sheets ask of the application.
struct TabShellActions {
    // Runs the short waits of the share views.
    MainQueue& queue;
    std::function<void(const AppStore&)> saveLocally;
    std::function<void(const CloudDocumentRow&)> openCloudDocument;
    OpenWorkspaceDocument openWorkspaceDocument;
    std::function<void()> openSettings;
    // Subscribes to the tab registry's revisions (a tab shown, moved or closed).
    CloudSaveStatus::TabsObservation observeTabs;
    // The renderer of PNG exports; none while the application has none.
    std::function<std::shared_ptr<PreviewCaptureService>()> capture;
    // The renderer of web publishing; none while the application has none.
    std::function<std::shared_ptr<WorkspaceWebCapture>()> webCapture;
};

// The parts of a document window that belong to one tab: its cloud sheet and
// workspace files sheet, each shown over the window while the tab's
// controller asks for it, and the workspace and cloud status controls and
// the Share button the tab strip shows while the tab is in front. Made when the tab gets a window
// and dropped when it leaves it.
class TabShellViews {
  public:
    // How long the cloud sheet has to go before the workspace sheet that
    // continues its save comes up.
    static constexpr unsigned kWorkspaceHandOffMilliseconds = 250;

    TabShellViews(DocumentWindow& window, MorvexDocumentContext& tab, const TabShellActions& actions);
    ~TabShellViews();
    TabShellViews(const TabShellViews&) = delete;
    TabShellViews& operator=(const TabShellViews&) = delete;

    // The controls for the trailing group of the tab strip, in order.
    std::vector<Gtk::Widget*> stripControls();
    // The workspace files sheet while it is shown, else null.
    Gtk::Window* filesSheetWindow() const { return m_filesWindow.get(); }
    CloudDocumentsSheetPresenter& cloudSheet() { return m_cloudSheet; }

  private:
    void followWorkspacePanel();
    void presentFilesSheet();
    void dismissFilesSheet();

    DocumentWindow& m_window;
    std::shared_ptr<WorkspaceDocumentController> m_workspaceDocuments;
    TabShellActions m_actions;
    CloudDocumentsSheetPresenter m_cloudSheet;
    std::unique_ptr<WorkspaceFilesSheetWindow> m_filesWindow;
    WorkspaceConnectionStatus m_workspaceStatus;
    CloudSaveStatus m_cloudStatus;
    GitShareButton m_shareButton;
    WorkspaceDocumentController::Subscription m_panelObserver;
    sigc::connection m_handOff;
    sigc::connection m_pendingDismissal;
};

} // namespace morvex
