/*
 * Builds the services every tab shares, wires each tab to them, and carries the application
 * through launch, focus changes and teardown. The constructor creates the tool server and the
 * first tab without a window; applicationDidFinishLaunching() shows that window and posts the
 * session restore, after which the server's tool calls are let through. configure() hangs
 * callbacks on a tab that lead back here for saving, opening, session writes and window titles.
 * Most callbacks hold m_lifetime weakly and lock it before use, so one that fires after the
 * delegate is gone finds nothing to act on. Focus changes pick the active tab and pause or resume
 * work that only matters in front.
 */
#include "app/AppDelegate.h"

#include "agent/AgentConversation.h"
#include "app/AppMcpHost.h"
#include "app/DocumentPage.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/MorvexUpdater.h"
#include "app/TabShellViews.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/GioMemoryPressureFeed.h"
#include "canvas/MemoryPressureMonitor.h"
#include "cloud/account/CloudDocuments.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "mcp/CoreCanvasTools.h"
#include "mcp/McpServer.h"
#include "mcp/tools/DesignPageRenderCheck.h"
#include "mcp/tools/DesignPageTools.h"
#include "mcp/tools/FrameInspectionTools.h"
#include "mcp/tools/FrameNodeTools.h"
#include "mcp/tools/FrameToolPreparation.h"
#include "mcp/tools/HtmlExportTool.h"
#include "mcp/tools/HtmlFrameTools.h"
#include "mcp/tools/ImageImportTool.h"
#include "mcp/tools/PreviewCaptureTools.h"
#include "mcp/tools/WebPublishTool.h"
#include "platform/ApplicationActivation.h"
#include "preview/CanvasPNGExporter.h"
#include "preview/OffscreenDesignPageRenderPage.h"
#include "preview/OffscreenFrameAgentWorkers.h"
#include "preview/PreviewServers.h"
#include "preview/WebShareCapture.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceRecords.h"

#include <chrono>
#include <gtkmm/application.h>

namespace morvex {
namespace {

// Live previews keep running this long after the application loses focus,
// so a quick look at another program costs them nothing.
constexpr std::chrono::seconds kPreviewGracePeriod{3};

} // namespace

// Member order carries meaning here. The pressure feed refers to the monitor, so it is built after
// it and destroyed before it. m_lifetime has to exist before the body runs, because configure()
// hands weak copies of it to the first tab.
AppDelegate::AppDelegate(Gtk::Application& application, MainQueue& queue,
                         Glib::RefPtr<Gio::MenuModel> menuBar, std::uint16_t mcpPort)
    : m_application(application), m_queue(queue), m_menuBar(std::move(menuBar)),
      m_lifetime(std::make_shared<AppDelegate*>(this)),
      m_memoryPressure(std::make_unique<MemoryPressureMonitor>(queue)),
      m_memoryPressureFeed(std::make_unique<GioMemoryPressureFeed>(*m_memoryPressure)) {
    // The server keeps to the same rule: it is given a reference to the host, so the host is made
    // first and, being declared first, is destroyed last.
    m_mcpHost = std::make_unique<AppMcpHost>(*this);
    m_mcpServer = std::make_unique<McpServer>(queue, *m_mcpHost, McpServerOptions{.port = mcpPort});
    registerCoreCanvasTools(*m_mcpServer);
    // The capture host is looked up at each request, never stored, because no window exists yet
    // and windows come and go later. The active tab's window is preferred, then the first in
    // m_windows, and null means there is nowhere to render. The design page checks and the web
    // share capture below choose in the same way.
    m_pngExporter = std::make_shared<CanvasPNGExporter>(queue, [this]() -> OffscreenCaptureHost* {
        auto* window = m_activeContext ? m_activeContext->window() : nullptr;
        if (!window && !m_windows.empty()) window = m_windows.front().get();
        return window ? &window->captureHost() : nullptr;
    });
    registerPreviewCaptureTools(m_mcpServer->tools(),
                                {.capture = m_pngExporter, .frameAgentRequest = canvasFrameAgentRequest()});
    registerDesignPageTools(m_mcpServer->tools(),
                            {.checkSource = designPageSourceCheck(queue),
                             .checkRender = designPageRenderCheck(
                                 queue, offscreenDesignPageRenderPages([this]() -> OffscreenCaptureHost* {
                                     auto* window = m_activeContext ? m_activeContext->window() : nullptr;
                                     if (!window && !m_windows.empty()) window = m_windows.front().get();
                                     return window ? &window->captureHost() : nullptr;
                                 }))});
    registerFrameInspectionTools(m_mcpServer->tools(), canvasFrameAgentRequest());
    registerHtmlFrameTools(m_mcpServer->tools(), canvasFrameAgentRequest());
    registerFrameNodeTools(m_mcpServer->tools());
    registerImageImportTool(m_mcpServer->tools(), m_mcpServer->queue());
    registerHtmlExportTool(m_mcpServer->tools(), m_mcpServer->queue());
    m_webShareCapture = std::make_shared<WebShareCapture>(
        queue,
        [this]() -> OffscreenCaptureHost* {
            auto* window = m_activeContext ? m_activeContext->window() : nullptr;
            if (!window && !m_windows.empty()) window = m_windows.front().get();
            return window ? &window->captureHost() : nullptr;
        },
        m_pngExporter);
    // The last tool is registered before listen() below, so a client that connects early meets the
    // complete set.
    registerWebPublishTool(m_mcpServer->tools(), WorkspaceHub::shared(), m_webShareCapture);
    // Before the first tab and its window are built, which takes most of a
    // start: an agent started beside the application has its handshake
    // answered meanwhile, and its tool calls wait until launching is done.
    (void)m_mcpServer->listen();

    // The tab enters m_contexts before configure(), because its callbacks treat a tab that
    // isOpen() cannot find there as closed. It has no window until applicationDidFinishLaunching()
    // calls showWindow().
    m_primary = MorvexDocumentContext::create(queue);
    m_activeContext = m_primary;
    m_endpointContext = m_primary;
    m_contexts = {m_primary};
    configure(m_primary);
    m_updater = MorvexUpdater::forApplication(queue);
}

AppDelegate::~AppDelegate() {
    // m_lifetime is still held while this body runs, so the weak checks inside onChange and
    // onCloseAfterSave would still succeed. Clearing them keeps a change raised during teardown
    // from reaching a half-dismantled delegate. Tabs are shared and may outlive this object, so
    // their window pointers are cleared too, before m_windows is destroyed.
    for (const auto& context : m_contexts) {
        context->onChange = nullptr;
        context->onCloseAfterSave = nullptr;
        context->setWindow(nullptr);
    }
    for (auto& window : m_windows) {
        // Pages are reached through their tabs, not made by the window, so they are taken out
        // before the window goes.
        window->removeAllPages();
        m_application.remove_window(*window);
    }
}

void AppDelegate::configure(const Context& context) {
    // windowActivityChanged() tells only the tabs open at the moment of a change, so a tab made
    // later has to be given the current state here.
    context->canvasView().setApplicationActive(m_applicationActive, kPreviewGracePeriod);
    context->canvasView().core().setMemoryPressureMonitor(m_memoryPressure.get());
    // Agents' requests into the tab's HTML frames run out of sight in the
    // tab's window, else in any window on screen.
    std::weak_ptr<MorvexDocumentContext> agentTab = context;
    context->canvasView().core().setFrameAgentWorkers(std::make_shared<OffscreenFrameAgentWorkers>(
        m_queue,
        [this, alive = std::weak_ptr<AppDelegate*>(m_lifetime), agentTab]() -> OffscreenCaptureHost* {
            // The token is checked before anything is read through the captured this. The search
            // then tries the tab's own window, then the first presented one in m_windows; if none
            // is presented the answer is null.
            if (alive.expired()) return nullptr;
            auto tab = agentTab.lock();
            DocumentWindow* window = tab ? tab->window() : nullptr;
            if (window && window->captureHost().isPresented()) return &window->captureHost();
            for (const auto& other : m_windows)
                if (other->captureHost().isPresented()) return &other->captureHost();
            return nullptr;
        }));
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    // The question is answered afresh each time it is asked. Only the failed state gives a
    // message, so a server that is merely holding tool calls back until start() is not reported as
    // a problem.
    context->agentConversation().setMcpEndpointProblem([lifetime]() -> std::optional<std::string> {
        auto alive = lifetime.lock();
        if (!alive || !(*alive)->m_mcpServer) return std::nullopt;
        const McpServer& server = *(*alive)->m_mcpServer;
        if (server.state() != McpServer::State::failed) return std::nullopt;
        return "Morvex’s canvas tools are not available to the agent: " +
               (server.lastError() ? server.lastError()->message
                                   : std::string("the local endpoint is not running")) +
               " The conversation works without them; restart Morvex once port " +
               std::to_string(server.port()) + " is free.";
    });
    // These closures are stored in the tab itself, so a strong pointer would form a cycle and the
    // tab would never be freed.
    std::weak_ptr<MorvexDocumentContext> weak = context;
    context->onCloseAfterSave = [this, lifetime, weak] {
        // Closing waits for a later turn, so the tab is not removed from inside its own callback.
        // By then things may have changed, hence the second look: a tab already closed is skipped,
        // and one edited again since the save is dirty and stays open.
        m_queue.post([lifetime, weak] {
            auto alive = lifetime.lock();
            auto tab = weak.lock();
            if (!alive || !tab || !(*alive)->isOpen(*tab) || tab->model().isDirty()) return;
            (*alive)->close(tab, true);
        });
    };
    context->onChange = [lifetime, weak] {
        auto alive = lifetime.lock();
        auto tab = weak.lock();
        // This comes before the isOpen() test on purpose: a tab closed while still reading its
        // file is no longer in m_contexts, yet its going may be what ends the endpoint's wait.
        if (alive && (*alive)->m_endpointWaitsForOpenings) (*alive)->startEndpointOnceOpened();
        if (!alive || !tab || !(*alive)->isOpen(*tab)) return;
        (*alive)->syncWindowMetadata(tab);
        (*alive)->scheduleSessionCheckpoint();
    };
    // A kill while the file is read, or just after, must find the tab in the session.
    context->onOpeningStarted = [lifetime] {
        // Written at once, since scheduleSessionCheckpoint() would leave a gap of at least 200 ms
        // in which the tab is not yet recorded.
        if (auto alive = lifetime.lock()) (*alive)->checkpointSession();
    };
    context->setShellActions(TabShellActions{
        .queue = m_queue,
        .saveLocally =
            [lifetime](const AppStore& store) {
                if (auto alive = lifetime.lock()) (*alive)->saveLocally(store);
            },
        .openCloudDocument =
            [lifetime](const CloudDocumentRow& row) {
                if (auto alive = lifetime.lock()) (*alive)->openCloudDocument(row);
            },
        .openWorkspaceDocument = workspaceDocumentOpener(),
        .openSettings = [] { WorkspaceHub::shared().setShowSettings(true); },
        .observeTabs =
            [lifetime](std::function<void()> observer) {
                auto alive = lifetime.lock();
                // Once the delegate is gone the caller gets an empty subscription, and the two
                // capture getters below return null, so callers must accept both.
                return alive ? (*alive)->observeRevision(std::move(observer))
                             : ObserverList<>::Subscription{};
            },
        .capture = [lifetime]() -> std::shared_ptr<PreviewCaptureService> {
            auto alive = lifetime.lock();
            return alive ? (*alive)->m_pngExporter : nullptr;
        },
        .webCapture = [lifetime]() -> std::shared_ptr<WorkspaceWebCapture> {
            auto alive = lifetime.lock();
            return alive ? (*alive)->m_webShareCapture : nullptr;
        },
    });
    configureHome(context);
}

std::function<void(const WorkspaceEnvelope&, const Uuid&, const std::string&,
                   std::function<void(Result<void>)>)>
AppDelegate::workspaceDocumentOpener() const {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    return [lifetime](const WorkspaceEnvelope& envelope, const Uuid& id, const std::string& origin,
                      std::function<void(Result<void>)> done) {
        auto alive = lifetime.lock();
        // The caller is told of the failure through done, since a silent return would leave it
        // waiting for an answer.
        if (!alive) return done(std::unexpected(Error{"The application is closing.", "app.closing"}));
        (*alive)->openWorkspaceDocument(envelope, id, origin, std::move(done));
    };
}

void AppDelegate::configureHome(const Context& context) {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    std::weak_ptr<MorvexDocumentContext> weak = context;
    // The Home view outlives nothing: once the delegate is gone its buttons do nothing.
    auto with = [lifetime](auto action) {
        // One wrapper fits every signature: openPanel() calls the action with the delegate alone,
        // while openFile(url) calls it with the delegate and url.
        return [lifetime, action](auto&&... arguments) {
            if (auto alive = lifetime.lock()) action(**alive, arguments...);
        };
    };
    context->page().setHomeActions(HomeView::Actions{
        .openPanel = with([](AppDelegate& self) { self.openDocument(); }),
        .newCanvas = with([](AppDelegate& self) { self.newTab(false); }),
        .openFile =
            with([](AppDelegate& self, const std::filesystem::path& url) { self.openDocumentInTab(url); }),
        .openWorkspaceDocument = workspaceDocumentOpener(),
        .openSettings = [] { WorkspaceHub::shared().setShowSettings(true); },
        .openCloud =
            [weak] {
                if (auto tab = weak.lock())
                    tab->cloudDocuments()->setPanel(CloudDocumentController::Panel::open);
            },
    });
}

bool AppDelegate::isOpen(const MorvexDocumentContext& context) const {
    // Tabs are compared by address, so a closed tab that someone still holds counts as not open.
    return std::any_of(m_contexts.begin(), m_contexts.end(),
                       [&](const Context& open) { return open.get() == &context; });
}

void AppDelegate::applicationDidFinishLaunching() {
    // The flag is set before any work, so a second call, for instance through reopen(), returns
    // here.
    if (m_hasLaunched) return;
    m_hasLaunched = true;
    runPreviewServerMonitor();
    // A finished browser sign-in brings the application back to the front.
    std::weak_ptr<AppDelegate*> alive = m_lifetime;
    MorvexCloud::shared().setActivateApplication([alive] {
        auto self = alive.lock();
        if (auto* window = self ? (*self)->documentWindow() : nullptr) window->present();
    });
    showWindow(m_primary, true);
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    // Restoring waits for the next turn, after the first window has been shown. The endpoint step
    // must come last: it looks for tabs still reading a file, and before the restore it would find
    // none and start too early.
    m_queue.post([lifetime] {
        auto alive = lifetime.lock();
        if (!alive) return;
        (*alive)->finishLaunchDocumentSetup();
        (*alive)->syncDocumentEditedFlag();
        (*alive)->startEndpointOnceOpened();
    });
}

// An agent started with the application, its handshake answered early,
// calls a tool as soon as it can: it finds the file it was started for in
// its tab rather than a tab still reading it.
void AppDelegate::startEndpointOnceOpened() {
    // The flag makes onChange call back here. With two files being read, the first to finish finds
    // the other still opening and returns; the second clears the flag and reaches start().
    m_endpointWaitsForOpenings = std::any_of(m_contexts.begin(), m_contexts.end(),
                                             [](const Context& tab) { return tab->isOpening(); });
    if (m_endpointWaitsForOpenings) return;
    // A taken port is logged and kept in the endpoint's state; the
    // application works on without it.
    (void)m_mcpServer->start();
}

void AppDelegate::runPreviewServerMonitor() {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    // The next look comes a while after this one has finished, never beside it.
    auto sleep = [lifetime] {
        auto alive = lifetime.lock();
        // No new timer is set once termination has begun, which ends the loop.
        if (!alive || (*alive)->m_isTerminating) return;
        (*alive)->m_previewServerMonitor =
            (*alive)->m_queue.postAfter(kPreviewServerMonitorInterval, [lifetime] {
                if (auto alive = lifetime.lock()) (*alive)->runPreviewServerMonitor();
            });
    };
    // In the background nobody looks at the servers list.
    if (!m_applicationActive) return sleep();
    // The refresh calls sleep when it is done, and only then is the timer set. A refresh that
    // takes 2 s therefore puts 7 s between the starts of two looks.
    PreviewServers::shared().refreshInBackground(sleep);
}

void AppDelegate::reopen() {
    if (!m_hasLaunched) return applicationDidFinishLaunching();
    if (auto* window = documentWindow()) return window->present();
    // m_activeContext may still point at a tab that has closed, so it is checked before use. After
    // it come the first open tab and, with none left, a new canvas in its own window.
    if (isOpen(*m_activeContext)) return activateTab(m_activeContext);
    if (!m_contexts.empty()) return activateTab(m_contexts.front());
    newTab(true);
}

void AppDelegate::windowActivityChanged(DocumentWindow& window) {
    // A window gaining focus is handled at once; only the question of whether the whole
    // application is active waits.
    if (window.is_active()) mainWindowDidBecomeKey(window);
    // Focus moving between two of our windows passes through "none is active";
    // the answer is taken once the move has settled.
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    m_queue.post([lifetime] {
        auto alive = lifetime.lock();
        if (!alive) return;
        AppDelegate& self = **alive;
        bool active = std::any_of(self.m_windows.begin(), self.m_windows.end(),
                                  [](const auto& open) { return open->is_active(); });
        // When focus moves from window A to window B, this runs after B has become active, finds
        // no difference and returns, so previews never notice. When focus really leaves, every tab
        // is told and its previews get the 3 s grace period.
        if (active == self.m_applicationActive) return;
        self.m_applicationActive = active;
        ApplicationActivation::shared().setActive(active);
        for (const auto& tab : self.m_contexts)
            tab->canvasView().setApplicationActive(active, kPreviewGracePeriod);
    });
}

void AppDelegate::mainWindowDidBecomeKey(DocumentWindow& window) {
    auto front = m_frontTabs.find(window.groupID());
    // A window whose group has no front tab, or whose front tab can no longer be found, leaves the
    // active tab as it was.
    if (front == m_frontTabs.end()) return;
    auto tab = context(front->second);
    if (!tab) return;
    m_activeContext = tab;
    // A Home tab becomes active but stops here: the endpoint stays on the last document tab, and
    // there is no file to check for outside changes.
    if (tab->isHome()) return bumpRevision();
    repointEndpoint(tab);
    syncWindowMetadata(tab);
    bumpRevision();
    checkpointSession();
    // The file may have changed while another program had the focus.
    tab->model().fileSync().checkForChanges(true, false);
}

} // namespace morvex
