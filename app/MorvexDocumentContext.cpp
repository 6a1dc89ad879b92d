/*
 * Joins the model, canvas view, store, page and document controllers of one tab, and carries
 * changes, openings, saves and dialogs between them. create() works in two steps, because
 * install() hands out weak pointers that need a finished shared object. Changes in the model run
 * through the hooks set there into notifyTab(), which informs both controllers and the tab's
 * listener. Both open() overloads share placeOpened() and afterOpening(); the asynchronous one
 * also keeps a callback that finishOpening() answers. stop() silences notifyTab() first and then
 * winds the parts down in order.
 */
#include "app/MorvexDocumentContext.h"

#include "agent/AgentConnectionPrompt.h"
#include "app/AgentConversationBridge.h"
#include "app/Alerts.h"
#include "app/AppShellView.h"
#include "app/Clipboard.h"
#include "app/CommandBarHost.h"
#include "app/DefaultHandler.h"
#include "app/DocumentPage.h"
#include "app/DocumentWindow.h"
#include "app/FilePanels.h"
#include "app/TabMcpDocument.h"
#include "app/TabShellViews.h"
#include "app/TabWorkspaceCanvas.h"
#include "app/WelcomeArtboard.h"
#include "app/WorkspaceDocumentsBridge.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/controller/CloudDocumentController.h"
#include "designpages/DesignPageMaterializer.h"
#include "designpages/StorybookPreviewOverlay.h"
#include "document/CanvasModel.h"
#include "document/DocumentPaths.h"
#include "document/RecentDocuments.h"
#include "platform/Logger.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewServers.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceRevision.h"
#include "storybook/WorkspaceService.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"

namespace morvex {

namespace {
constexpr std::string_view kTabLog = "document-tab";
// The welcome pages stand in a row, top-aligned, 80 points apart.
constexpr double kWelcomeOrigin = 80;
constexpr double kWelcomeWidth = 640;
constexpr double kWelcomeHeight = 620;
// From one page's left edge to the next: 640 + 80 = 720.
constexpr double kWelcomeStride = kWelcomeWidth + 80;
} // namespace

// weak_from_this() is still empty while the constructor runs, so everything that captures a weak
// pointer waits for install(), and callers get the tab with both steps done.
std::shared_ptr<MorvexDocumentContext> MorvexDocumentContext::create(MainQueue& queue) {
    auto context = std::make_shared<MorvexDocumentContext>(Passkey{}, queue);
    context->install(queue);
    return context;
}

// Members are initialised in the order of their declaration, whatever the order here. The model
// has to be declared before the canvas view, both before the store, and the store and shell before
// the page, since each is built from references to the earlier ones.
MorvexDocumentContext::MorvexDocumentContext(Passkey, MainQueue& queue)
    : m_queue(queue), m_model(std::make_unique<CanvasModel>(queue)),
      // Tabs of one project share its server through the registry, which
      // stops it when the last of them lets go.
      m_workspaceService(WorkspaceService::create({.queue = queue,
                                                   .indexProbe = std::make_shared<StoryIndexFetcher>(queue),
                                                   .overlay = std::make_shared<StorybookPreviewOverlay>(),
                                                   .registry = PreviewServers::shared().shared_from_this()})),
      m_agentConversation(AgentConversation::create(queue,
                                                    AgentConversation::executablePaths(currentEnvironment()),
                                                    AgentConversation::defaultHistoryDirectory())),
      m_canvasView(std::make_unique<CanvasView>(*m_model, queue)),
      m_store(AppStore::create(AppStoreServices{
          .model = *m_model,
          .canvasView = *m_canvasView,
          .queue = queue,
          .workspaceService = m_workspaceService,
          .agentConversation = std::make_unique<AgentConversationBridge>(m_agentConversation),
          .makeWorkspaceDocuments = [this]() -> std::unique_ptr<WorkspaceDocumentsClient> {
              // The controller is made in install(); a request that comes before that gets null.
              if (!m_workspaceDocuments) return nullptr;
              return std::make_unique<WorkspaceDocumentsBridge>(m_workspaceDocuments);
          },
          .presentPreviewHelp = [this](const PreviewHelpAlert& alert) { presentPreviewHelp(alert); },
          .copyText = [](const std::string& text) { copyToClipboard(text); },
          .copyCanvasNodes = [](const std::string& payload) { copyCanvasNodesToClipboard(payload); },
          .readCanvasNodes =
              [](std::function<void(Result<std::optional<std::string>>)> done) {
                  readCanvasNodesFromClipboard(std::move(done));
              },
          .chooseProjectFolder =
              [this](std::function<void(std::filesystem::path)> done) {
                  // The dialogs read m_window when they are asked for, so a tab that has moved to
                  // another window shows them there without new services.
                  chooseProjectFolder(std::move(done));
              },
          .askForStorybookAddress =
              [this](const std::string& current, std::function<void(std::string)> done) {
                  askForStorybookAddress(current, std::move(done));
              },
          .presentConnectionDetails =
              [this](const ConnectionDetailsAlert& alert) { presentConnectionDetails(alert); },
          .presentError = [this](const Error& error) { showErrorAlert(m_window, error); },
          .openURI = [](const std::string& uri) { openWithDefaultHandler(uri); },
          .confirmStartCommand =
              [this](const std::string& command, const std::filesystem::path& folder,
                     std::function<void(bool)> done) {
                  confirmStartCommand(command, folder, std::move(done));
              },
          .presentDesignPreviewSetup =
              [this](const DesignPreviewSetupAlert& alert, std::function<void()> copyInstructions) {
                  presentDesignPreviewSetup(alert, std::move(copyInstructions));
              },
          .chooseReplacementStory =
              [this](const StoryReplacementAlert& alert,
                     std::function<void(StoryReplacementAlert::Answer)> replace) {
                  chooseReplacementStory(alert, std::move(replace));
              },
          .chooseHTMLExportLocation =
              [this](const std::string& name,
                     std::function<void(std::optional<std::filesystem::path>)> done) {
                  showHTMLSavePanel(m_window, name, std::move(done));
              },
      })),
      // The page lives as long as the tab, so its save-as may hold the tab itself.
      m_shell(std::make_unique<AppShellView>(*m_store, *m_canvasView)),
      m_page(std::make_unique<DocumentPage>(
          *m_store, m_model->fileSync(), *m_shell,
          [this](bool copy, bool inRepository, std::function<void(bool)> done) {
              saveAs(copy, inRepository, std::move(done));
          })) {
    // Items show live: stories, web pages and HTML frames in web views.
    m_canvasView->setFrameViewFactory(previewFrameViewFactory(queue));
    // The sidebar, the command bar and the store's bridge share this one conversation, so a prompt
    // from any of them lands in the same thread.
    m_shell->librarySidebar().showAgentConversation(m_agentConversation);
    // Free text typed into the command bar is a prompt to this tab's agent.
    if (auto* host = CommandBarHost::in(*m_shell)) host->setAgentConversation(m_agentConversation);
}

// The weak pointers given out by install() have expired by now, but the earlier handlers wrapped
// inside the model's hooks are called without such a check. Clearing the hooks keeps them from
// running while the members go down.
MorvexDocumentContext::~MorvexDocumentContext() {
    // The sheets and strip controls observe the controllers; they go first.
    m_shellViews.reset();
    // The model outlives the store and the view, whose handlers it holds.
    m_model->onChange = nullptr;
    m_model->onGeometryChange = nullptr;
    m_model->onSaveStateChange = nullptr;
    m_model->onExternalReload = nullptr;
}

// Second half of create(). The steps build on each other: the workspace controller needs the
// workspace canvas, and the store can be given its client once that controller exists. The model's
// hooks are wrapped last, so handlers set by then stay in the chain.
void MorvexDocumentContext::install(MainQueue& queue) {
    m_model->setDesignPageWriter(std::make_unique<DesignPageMaterializer>(&queue));
    // What an agent was told, or the person was shown, outlives a crash.
    m_model->keepEditJournal();
    // And so does the tab: its journal leads to it until the session names it.
    m_model->followTabSession();
    m_mcpDocument = std::make_shared<TabMcpDocument>(*this);
    std::weak_ptr<MorvexDocumentContext> weak = weak_from_this();
    m_workspaceCanvas = std::make_shared<TabWorkspaceCanvas>(
        *m_canvasView,
        [weak] {
            // The tab owns the canvas that holds these functions, so a strong pointer here would
            // be a cycle that keeps the tab alive. A tab that is gone answers false, as does one
            // without a window to the question of being active.
            auto self = weak.lock();
            return self && self->m_canvasView->core().isDocumentPresented();
        },
        [weak] {
            auto self = weak.lock();
            return self && self->m_window && self->m_window->is_active();
        });
    m_workspaceDocuments =
        WorkspaceDocumentController::create(queue, *m_model, m_workspaceCanvas, WorkspaceHub::shared());
    // Teammates see which branch this canvas's project is on.
    m_workspaceDocuments->readBranch = [](const std::string& root,
                                          std::function<void(std::optional<std::string>)> done) {
        // No revision is passed on as no branch, so the caller is answered either way.
        WorkspaceRevision::read(root, [done = std::move(done)](std::optional<WorkspaceRevision> revision) {
            done(revision ? std::optional<std::string>(revision->branch) : std::nullopt);
        });
    };
    m_cloudDocuments = CloudDocumentController::create(*m_model, queue, MorvexCloud::shared());
    // The store hooks itself to the workspace controller when it first meets it.
    m_store->workspaceDocuments();
    // The handler already in place is taken over, not dropped, and runs first, so notifyTab() and
    // the tab's listener come after whoever set it has dealt with the change.
    auto previousChange = std::move(m_model->onChange);
    m_model->onChange = [weak, previousChange] {
        if (previousChange) previousChange();
        if (auto self = weak.lock()) self->notifyTab();
    };
    // A change of an item's geometry reaches the controllers and the listener just as a change of
    // content does.
    auto previousGeometry = std::move(m_model->onGeometryChange);
    m_model->onGeometryChange = [weak, previousGeometry](const Uuid& id) {
        if (previousGeometry) previousGeometry(id);
        if (auto self = weak.lock()) self->notifyTab();
    };
    // Set outright, not wrapped like the two hooks above: whatever must happen on a change of save
    // state has to be called from this function.
    m_model->onSaveStateChange = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A save or a reload changes no content, so the notices learn of it here.
        self->m_page->workspaceView().statusView().refresh();
        // A file saved under another name renames the document in the sidebar's header.
        self->m_shell->librarySidebar().presentIfRenamed();
        self->notifyTab();
    };
}

// Everything the tab reports passes here. After stop() it does nothing, so a late change, such as
// one raised by the last autosave, cannot give a stopped controller new work.
void MorvexDocumentContext::notifyTab() {
    if (m_stopped) return;
    m_cloudDocuments->scheduleAutosave();
    m_workspaceDocuments->changed();
    if (onChange) onChange();
}

// save() asks this first, so a second request during a running cloud or workspace save is not
// started on top of it.
bool MorvexDocumentContext::isSavingElsewhere() const {
    return m_cloudDocuments->busy() || m_workspaceDocuments->busy();
}

// The shell views need both a window and the actions. Whichever of setWindow() and
// setShellActions() is called second builds them, so the two may come in either order. Views are
// bound to their window, so a move drops the old ones before making new ones, and a null window
// leaves the tab with none. Setting the same window again returns early and keeps any open sheet.
void MorvexDocumentContext::setWindow(DocumentWindow* window) {
    if (window == m_window) return;
    m_window = window;
    m_shellViews.reset();
    if (window && m_shellActions)
        m_shellViews = std::make_unique<TabShellViews>(*window, *this, *m_shellActions);
}

void MorvexDocumentContext::setShellActions(TabShellActions actions) {
    m_shellActions = std::make_unique<TabShellActions>(std::move(actions));
    m_shellViews.reset();
    if (m_window) m_shellViews = std::make_unique<TabShellViews>(*m_window, *this, *m_shellActions);
}

void MorvexDocumentContext::setHome(bool home) {
    m_isHome = home;
    m_page->setHome(home);
}

// The file being read comes first, so a tab that still holds a.txt while it reads b.txt is already
// called b.txt. After that come the saved file's name, the document's title, and the untitled name
// when the title is empty. File names keep their extension.
std::string MorvexDocumentContext::displayName() const {
    if (const auto* opening = m_model->opening()) return opening->url().filename().string();
    if (const auto& file = m_model->fileURL()) return file->filename().string();
    if (!m_model->title().empty()) return m_model->title();
    return std::string(kUntitledTitle);
}

// Loading and fitting share one reload batch, which ends when this returns. A failed load returns
// its error before fitAll(), so the view is not moved for a file that did not open.
Result<void> MorvexDocumentContext::placeOpened(const std::function<Result<void>()>& load) {
    CanvasViewCore::ReloadBatch batch(m_canvasView->core());
    TRY_VOID(load());
    m_canvasView->fitAll();
    return {};
}

// The shared tail of both ways to open: design pages are written again if the project is known,
// then previews are started, the file is noted as recent and `done` is called. `done` may run
// before this returns or on a later turn, so callers must be ready for both.
void MorvexDocumentContext::afterOpening(const std::filesystem::path& url, std::function<void()> done) {
    std::weak_ptr<MorvexDocumentContext> weak = weak_from_this();
    // Holds the tab weakly: if it closes while design pages are being written, the previews, the
    // recent entry and `done` are all skipped.
    auto finish = [weak, url, done = std::move(done)] {
        auto self = weak.lock();
        if (!self) return;
        // Started here rather than on a later turn: an opening's own reload
        // batch then takes in the previews' change to checking, where a turn
        // later it cost the whole page a second pass.
        self->m_store->ensureStorybookReadyAndWait(false, true);
        RecentDocuments::shared().note(url);
        if (done) done();
    };
    // Without a design system root nothing is written, and finish() runs at once, still inside the
    // caller's reload batch.
    if (!m_store->designSystemRoot()) return finish();
    m_model->rematerializeDesignPages([finish](Result<void> written) {
        // A failed write does not fail the opening: the document is loaded already, so the error
        // goes to the log and the remaining steps run.
        if (!written) logInfo(kTabLog, "Design pages were not written again: " + written.error().message);
        finish();
    });
}

// Paths are compared in standardized form, so two spellings of one path match. A file still being
// read counts too, which lets a second request for it find this tab before the reading is over.
bool MorvexDocumentContext::holdsFile(const std::filesystem::path& url) const {
    auto wanted = standardizedPath(url);
    const auto& file = m_model->fileURL();
    const auto* opening = m_model->opening();
    return (file && standardizedPath(*file) == wanted) ||
           (opening && standardizedPath(opening->url()) == wanted);
}

Result<void> MorvexDocumentContext::open(const std::filesystem::path& url) {
    // This outer batch reaches past the one inside placeOpened() to take in the changes
    // afterOpening() makes before it returns.
    CanvasViewCore::ReloadBatch batch(m_canvasView->core());
    TRY_VOID(placeOpened([&] { return m_model->open(url); }));
    afterOpening(url, {});
    return {};
}

// Returns while the file is still being read. `done` is kept in m_openingDone and answered through
// finishOpening(), whether the opening succeeds, fails or is cancelled by another open() or by
// stop().
void MorvexDocumentContext::open(const std::filesystem::path& url, std::function<void(Result<void>)> done) {
    // Has to run before m_openingDone is replaced, or the caller of the earlier opening would get
    // no answer. With nothing pending it returns at once.
    finishOpening(fail("Another file was opened in this tab.", std::string(kOpeningCancelled)));
    m_openingDone = std::move(done);
    std::weak_ptr<MorvexDocumentContext> weak = weak_from_this();
    m_model->readForOpening(url, [weak, url](Result<DocumentFileContent> content) {
        auto self = weak.lock();
        if (!self) return;
        // Lives until this callback returns, so it covers the load and, when no design pages are
        // written, the start of the previews as well.
        CanvasViewCore::ReloadBatch batch(self->m_canvasView->core(),
                                          CanvasViewCore::ReloadBatch::End::withThePassAfterAFrameWhenLarge);
        // An error from reading and an error from loading become the same kind of result, so one
        // check below handles both and neither adds the file to the recent list.
        auto opened = content
                          ? self->placeOpened([&] { return self->m_model->open(url, std::move(*content)); })
                          : Result<void>(std::unexpected(content.error()));
        if (!opened) return self->finishOpening(std::move(opened));
        // The file is in: what follows (its design pages) shows no reading.
        self->m_showOpening.cancel();
        self->m_page->hideOpening();
        // The caller is answered after the design pages are written, not as soon as the content is
        // in.
        self->afterOpening(url, [weak] {
            if (auto self = weak.lock()) self->finishOpening({});
        });
    });
    if (onOpeningStarted) onOpeningStarted();
    // Progress appears after a delay, so a file that is read sooner shows none: the callback above
    // cancels this timer. The check for isOpening() covers a timer that fires once the opening has
    // ended.
    m_showOpening = m_queue.postAfter(kOpeningShownAfter, [weak, url] {
        auto self = weak.lock();
        if (!self || !self->isOpening()) return;
        self->m_showsOpening = true;
        // Passed as a function because the opening belongs to the model and may end between two
        // looks at it; null means there is no opening to show.
        self->m_page->showOpening(url, [weak]() -> const DocumentOpening* {
            auto self = weak.lock();
            return self ? self->m_model->opening() : nullptr;
        });
        if (self->onChange) self->onChange();
    });
}

// Taking the callback out first is what keeps each request to one answer. A nested call, for
// instance from something cancelOpening() sets off, finds m_openingDone empty and returns without
// touching anything.
void MorvexDocumentContext::finishOpening(Result<void> result) {
    auto done = std::exchange(m_openingDone, nullptr);
    if (!done) return;
    m_model->cancelOpening();
    // The page a pass was put off for while the file was read is made, unless a pass ran since.
    m_canvasView->core().openingEnded();
    m_showOpening.cancel();
    m_showsOpening = false;
    m_page->hideOpening();
    // The tab strip stops showing the tab at work.
    if (onChange) onChange();
    // Called last, when no trace of this opening is left in the members, because the receiver may
    // start another opening in this tab straight away.
    done(std::move(result));
}

// Picks the destination in a fixed order: workspace, cloud, local file, then the panel that asks
// for one. Success means "written" for the local file alone; the other three return while the work
// or the question is still open, and their failures do not come back through this result.
Result<void> MorvexDocumentContext::save() {
    // A request during a running save is dropped and reported as success.
    if (isSavingElsewhere()) return {};
    if (m_model->workspaceReference()) {
        m_workspaceDocuments->sync();
        return {};
    }
    if (m_model->cloudReference()) {
        m_cloudDocuments->save(std::nullopt, std::nullopt, false);
        return {};
    }
    if (m_model->fileURL()) {
        // A failed write returns here with its error, so the recent list gets just the path that
        // was really written.
        auto written = TRY(m_model->save());
        RecentDocuments::shared().note(written);
        return {};
    }
    // An untitled canvas asks where it should live.
    m_cloudDocuments->setPanel(CloudDocumentController::Panel::destination);
    // Nothing is saved yet at this point; the panel has merely been asked for.
    return {};
}

// Turns the tab into a fresh untitled canvas. The old content goes before the catalog, selection
// and filters are cleared, and fitAll() comes last so that it can take in the welcome pages just
// added.
void MorvexDocumentContext::reset() {
    m_model->replace(std::string(kUntitledTitle));
    m_store->resetCatalog();
    m_store->setSelectedItemID(std::nullopt);
    m_store->clearFilters();
    showWelcomeArtboard();
    m_canvasView->fitAll();
}

void MorvexDocumentContext::showWelcomeArtboard() {
    // The pages explain the application; they do not make a new canvas
    // something to save.
    m_model->setSuppressAutosave(true);
    // Autosave stays suppressed until the line after the loop, so an early return added in between
    // would leave it off for the whole tab.
    const auto pages = WelcomeArtboard::pages(agentConnectInstructions());
    for (std::size_t index = 0; index < pages.size(); ++index) {
        HTMLArtboardContent content{.html = pages[index].html, .useDesignSystem = false};
        // The third page, index 2, stands at x = 80 + 720 * 2 = 1520 and ends at 2160; the top
        // edge is 80 for each page.
        m_model->add(CanvasNode::make(pages[index].title, kWelcomeOrigin + kWelcomeStride * double(index),
                                      kWelcomeOrigin, kWelcomeWidth, kWelcomeHeight, std::move(content)),
                     false);
    }
    m_model->setSuppressAutosave(false);
}

// A second call does nothing. The flag is set before the first step because later ones, the
// autosave among them, can still change the model, and notifyTab() must already be silent then.
void MorvexDocumentContext::stop() {
    if (m_stopped) return;
    m_stopped = true;
    // Answers a caller still waiting for a file. finishOpening() calls onChange directly, so the
    // listener hears of this even though the tab now counts as stopped.
    finishOpening(
        fail("The tab was closed before the file finished opening.", std::string(kOpeningCancelled)));
    m_workspaceDocuments->setStopped();
    m_workspaceDocuments->disconnect();
    m_cloudDocuments->stop();
    m_store->stopBackgroundWork();
    // The conversation is kept in its thread; quitting waits for the write.
    m_agentConversation->disconnect(true);
    // A sign-in shell started from this tab ends with it.
    m_store->terminalSession().end();
    // Has to come before the journal test below, which reads isDirty() to learn whether the last
    // write went through. A tab with a file that is still dirty keeps its journal; a clean one
    // ends it, and so does an untitled one even when dirty.
    m_model->flushAutosave();
    auto& sync = m_model->fileSync();
    // Work held back by a paused sync is preserved while the sync is still running.
    if (sync.isPaused()) sync.preserveLocalWork();
    sync.stop();
    // Closing settled what becomes of the work, and quitting wrote the tab
    // session first. Only a file that could not be written keeps its
    // journal: the next launch then finds the file its own, not changed elsewhere.
    if (!m_model->fileURL() || !m_model->isDirty()) m_model->endEditJournal();
    m_workspaceService->releaseStorybook(false);
}

void MorvexDocumentContext::presentPreviewHelp(const PreviewHelpAlert& alert) {
    Prompt prompt{
        .message = std::string(PreviewHelpAlert::kMessage),
        .informative = std::string(PreviewHelpAlert::kInformative),
        .buttons = {std::string(PreviewHelpAlert::kCopyButton), std::string(PreviewHelpAlert::kCloseButton)},
        .cancelIndex = 1,
        .style = Prompt::Style::information,
        .detail = alert.prompt};
    // `chosen` is the position in `buttons`, so 0 is the copy button. The text is captured by
    // value, as the alert is a reference that may be gone by the time the person answers.
    showPrompt(m_window, std::move(prompt), [text = alert.prompt](int chosen) {
        if (chosen == 0) copyToClipboard(text);
    });
}

// A dismissed panel yields no folder and `done` is not called, so a caller must not wait for an
// answer.
void MorvexDocumentContext::chooseProjectFolder(std::function<void(std::filesystem::path)> done) {
    showFolderPanel(m_window, "Choose your project folder.", "Connect",
                    [done = std::move(done)](std::optional<std::filesystem::path> folder) {
                        if (folder) done(*folder);
                    });
}

void MorvexDocumentContext::askForStorybookAddress(const std::string& current,
                                                   std::function<void(std::string)> done) {
    Prompt prompt{.message = "Storybook address",
                  .informative =
                      "Enter the address printed by your project’s Storybook server. Check that it "
                      "belongs to this project.",
                  .buttons = {"Connect", "Cancel"},
                  .cancelIndex = 1,
                  .style = Prompt::Style::information,
                  .entry = current};
    // The address is handed on as typed, without a check here. Cancelling drops `done` uncalled.
    showEntryPrompt(m_window, std::move(prompt), [done = std::move(done)](int chosen, std::string text) {
        if (chosen == 0) done(std::move(text));
    });
}

void MorvexDocumentContext::presentConnectionDetails(const ConnectionDetailsAlert& alert) {
    // The close button comes first here, so cancelling is 0 and copying is 1, the other way round
    // from the preview help. Reordering the buttons means changing cancelIndex and the test below
    // with them.
    Prompt prompt{.message = alert.title,
                  .informative = alert.informative,
                  .buttons = {std::string(ConnectionDetailsAlert::kCloseButton),
                              std::string(ConnectionDetailsAlert::kCopyButton)},
                  .cancelIndex = 0,
                  .style = Prompt::Style::information,
                  .detail = alert.details};
    showPrompt(m_window, std::move(prompt), [copy = alert.copyForAgent](int chosen) {
        if (chosen == 1 && copy) copy();
    });
}

// The alert is left unnamed because the texts are constants of its type and nothing is read from
// the object.
void MorvexDocumentContext::presentDesignPreviewSetup(const DesignPreviewSetupAlert&,
                                                      std::function<void()> copyInstructions) {
    Prompt prompt{.message = std::string(DesignPreviewSetupAlert::kMessage),
                  .informative = std::string(DesignPreviewSetupAlert::kInformative),
                  .buttons = {std::string(DesignPreviewSetupAlert::kCopyButton),
                              std::string(DesignPreviewSetupAlert::kCancelButton)},
                  .cancelIndex = 1,
                  .style = Prompt::Style::information};
    showPrompt(m_window, std::move(prompt), [copy = std::move(copyInstructions)](int chosen) {
        // The function may be empty, in which case the button just closes the prompt.
        if (chosen == 0 && copy) copy();
    });
}

// Offers the alert's choices along with a text answer. `replace` hears nothing when the person
// cancels.
void MorvexDocumentContext::chooseReplacementStory(
    const StoryReplacementAlert& alert, std::function<void(StoryReplacementAlert::Answer)> replace) {
    Prompt prompt{.message = std::string(StoryReplacementAlert::kMessage),
                  .informative = std::string(StoryReplacementAlert::kInformative),
                  .buttons = {std::string(StoryReplacementAlert::kReplaceButton),
                              std::string(StoryReplacementAlert::kCancelButton)},
                  .cancelIndex = 1,
                  .style = Prompt::Style::information,
                  .choices = alert.choices};
    showChoicePrompt(
        m_window, std::move(prompt),
        [replace = std::move(replace)](int chosen, std::optional<std::size_t> picked, std::string text) {
            // Both answers are passed on as they came, and `picked` is empty when no choice was
            // made; deciding which of the two counts is left to the receiver.
            if (chosen == 0 && replace) replace({picked, std::move(text)});
        });
}

} // namespace morvex
