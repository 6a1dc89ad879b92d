/*
 * Builds the sheets and strip controls of one tab and wires them to that tab's controllers and to
 * the application's callbacks. The workspace controller's panel drives the files sheet: a set
 * panel opens it at once, an emptied one closes it on a later main loop turn. A save started in
 * the cloud sheet is handed to the workspace sheet after a short timer. Callbacks that need the
 * tab hold it weakly and do nothing, or report failure or an empty result, once it is gone.
 * Destruction stops the pending main loop sources and the observer before the controls leave the
 * strip.
 */
#include "app/TabShellViews.h"

#include "app/DocumentWindow.h"
#include "app/FilePanels.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/PausedHTMLForPublishing.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "preview/PreviewCaptureContext.h"
#include "preview/PreviewCaptureService.h"
#include "workspace/client/WorkspaceHub.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>

namespace morvex {

namespace {

// handOff is captured by reference and lives in the TabShellViews that owns the sheet, so the
// returned actions must not run once that object is gone. The tab is captured weakly, so its own
// sheet does not keep it alive.
CloudDocumentsSheetActions cloudSheetActions(MorvexDocumentContext& tab, const TabShellActions& actions,
                                             sigc::connection& handOff) {
    std::weak_ptr<MorvexDocumentContext> weak = tab.weak_from_this();
    return CloudDocumentsSheetActions{
        // The cloud sheet has cleared its panel; the save goes on in the
        // workspace sheet, which keeps the action waiting for it.
        .saveToWorkspace =
            [weak, &handOff] {
                auto tab = weak.lock();
                if (!tab) return;
                // The waiting action moves over before the timer starts, so it is already in place
                // when the workspace panel opens.
                tab->workspaceDocuments()->afterSave = tab->cloudDocuments()->takeAfterSave();
                // A second request within the 250 ms replaces the first timer, leaving one pending
                // hand-off.
                handOff.disconnect();
                handOff = Glib::signal_timeout().connect(
                    [weak] {
                        if (auto tab = weak.lock())
                            tab->workspaceDocuments()->setPanel(WorkspaceDocumentController::Panel::save);
                        return false;
                    },
                    TabShellViews::kWorkspaceHandOffMilliseconds);
            },
        .saveLocally =
            [weak, saveLocally = actions.saveLocally] {
                if (auto tab = weak.lock(); tab && saveLocally) saveLocally(tab->store());
            },
        .openDocument = actions.openCloudDocument,
    };
}

// Renders the tab's items as its canvas shows them at the moment of asking.
ShareExportPNG exportPNG(MorvexDocumentContext& tab, const TabShellActions& actions) {
    return [weak = tab.weak_from_this(), capture = actions.capture](
               std::vector<CanvasNode> nodes, std::function<void(Result<std::vector<std::uint8_t>>)> done) {
        auto tab = weak.lock();
        // The service is asked for at every export, so one that appears later is picked up;
        // webCapture, by contrast, is asked once, when the Share button is built.
        auto service = tab && capture ? capture() : nullptr;
        if (!service) return done(fail("Couldn\u2019t create PNG."));
        service->exportPNG(nodes, {}, PreviewCaptureContext::of(tab->model(), tab->store()), std::move(done));
    };
}

} // namespace

TabShellViews::TabShellViews(DocumentWindow& window, MorvexDocumentContext& tab,
                             const TabShellActions& actions)
    : m_window(window), m_workspaceDocuments(tab.workspaceDocuments()), m_actions(actions),
      m_cloudSheet(window, tab.cloudDocuments(), tab.cloudDocuments()->cloud(),
                   cloudSheetActions(tab, actions, m_handOff)),
      m_workspaceStatus(tab.workspaceDocuments()), m_cloudStatus(tab.cloudDocuments(), actions.observeTabs),
      m_shareButton(
          tab.store(), tab.model().fileSync(),
          ShareServices{.queue = actions.queue,
                        .hub = WorkspaceHub::shared(),
                        .workspace = tab.workspaceDocuments(),
                        .cloud = tab.cloudDocuments(),
                        .saveAs =
                            [weak = tab.weak_from_this()](bool copy, bool inRepository,
                                                          std::function<void(bool)> done) {
                                if (auto tab = weak.lock()) tab->saveAs(copy, inRepository, std::move(done));
                            },
                        .exportPNG = exportPNG(tab, actions),
                        .choosePNGLocation =
                            [&window](const std::string& name,
                                      std::function<void(std::optional<std::filesystem::path>)> done) {
                                showPNGSavePanel(&window, name, std::move(done));
                            },
                        .pausedHTML =
                            [weak = tab.weak_from_this()] {
                                auto tab = weak.lock();
                                return tab ? pausedHTMLForPublishing(tab->canvasView().core())
                                           : std::map<Uuid, std::string>();
                            },
                        .webCapture = actions.webCapture ? actions.webCapture() : nullptr}) {
    m_panelObserver = m_workspaceDocuments->observe([this](WorkspaceDocumentController::Published field) {
        if (field == WorkspaceDocumentController::Published::panel) followWorkspacePanel();
    });
    // The observer reports later changes; this call covers a panel that was already set when the
    // views were made.
    followWorkspacePanel();
}

TabShellViews::~TabShellViews() {
    m_handOff.disconnect();
    // The idle and the observer capture this, so both must end before the members go.
    m_pendingDismissal.disconnect();
    m_panelObserver.cancel();
    // The controls are members of this object, not managed widgets, so the box borrowing them must
    // let go before they are destroyed. A control without a box parent is left as it is.
    for (auto* control : stripControls())
        if (auto* parent = dynamic_cast<Gtk::Box*>(control->get_parent())) parent->remove(*control);
}

std::vector<Gtk::Widget*> TabShellViews::stripControls() {
    return {&m_workspaceStatus, &m_cloudStatus, &m_shareButton};
}

void TabShellViews::followWorkspacePanel() {
    if (m_workspaceDocuments->panel()) {
        // A panel that empties and fills again before the idle runs keeps the sheet already on
        // screen, as the dismissal is cancelled and no second window is made.
        m_pendingDismissal.disconnect();
        if (!m_filesWindow) presentFilesSheet();
        return;
    }
    // The panel may empty inside one of the sheet's own signals; the sheet
    // goes on a later turn.
    if (m_filesWindow && !m_pendingDismissal.connected())
        m_pendingDismissal = Glib::signal_idle().connect([this] {
            dismissFilesSheet();
            return false;
        });
}

void TabShellViews::presentFilesSheet() {
    m_filesWindow = std::make_unique<WorkspaceFilesSheetWindow>(
        m_window, m_workspaceDocuments,
        WorkspaceFilesSheet::Actions{.openDocument = m_actions.openWorkspaceDocument,
                                     .openSettings = m_actions.openSettings});
    m_filesWindow->present();
}

void TabShellViews::dismissFilesSheet() {
    if (!m_filesWindow) return;
    m_filesWindow->hide();
    m_filesWindow.reset();
}

} // namespace morvex
