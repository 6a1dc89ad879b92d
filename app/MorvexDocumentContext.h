#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "store/ConnectionDetailsAlert.h"
#include "store/DesignPreviewSetupAlert.h"
#include "store/PreviewHelpAlert.h"
#include "store/StoryReplacementAlert.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace morvex {

class AgentConversation;
class AppShellView;
class CloudDocumentController;
class McpDocument;
class TabShellViews;
class TabWorkspaceCanvas;
class WorkspaceDocumentController;
struct TabShellActions;
class AppStore;
class CanvasModel;
class CanvasView;
class DocumentPage;
class DocumentWindow;
class WorkspaceService;

// One document tab: its model, project service, canvas view and store, built
// in that order and living exactly as long as the tab, and the tab-level
// operations (open, save, save as, the close prompt, start over, stop).
//
// Made only as a shared object: the model's callbacks hold the tab weakly, so
// a closed tab is never told of a change. Main thread only.
class MorvexDocumentContext : public std::enable_shared_from_this<MorvexDocumentContext> {
    struct Passkey {};

  public:
    static constexpr std::string_view kUntitledTitle = "Untitled Canvas";

    static std::shared_ptr<MorvexDocumentContext> create(MainQueue& queue);
    MorvexDocumentContext(Passkey, MainQueue& queue);
    ~MorvexDocumentContext();
    MorvexDocumentContext(const MorvexDocumentContext&) = delete;
    MorvexDocumentContext& operator=(const MorvexDocumentContext&) = delete;

    CanvasModel& model() const { return *m_model; }
    CanvasView& canvasView() const { return *m_canvasView; }
    WorkspaceService& workspaceService() const { return *m_workspaceService; }
    AppStore& store() const { return *m_store; }
    AgentConversation& agentConversation() const { return *m_agentConversation; }
    // The tab as the MCP endpoint sees it; the same object for the tab's life.
    const std::shared_ptr<McpDocument>& mcpDocument() const { return m_mcpDocument; }
    // What the tab's window shows while the tab is in front.
    DocumentPage& page() const { return *m_page; }
    // The canvas with its side panels, inside the page.
    AppShellView& shell() const { return *m_shell; }

    // The window whose tabs include this one; set by the application.
    DocumentWindow* window() const { return m_window; }
    // Also moves the tab's sheets and tab-strip controls to that window.
    void setWindow(DocumentWindow* window);
    // The tab's sheets and tab-strip controls while it has a window.
    TabShellViews* shellViews() const { return m_shellViews.get(); }
    // What the tab's sheets ask of the application; set once by its owner.
    void setShellActions(TabShellActions actions);

    // The tab's cloud and workspace savers, made with the tab.
    const std::shared_ptr<CloudDocumentController>& cloudDocuments() const { return m_cloudDocuments; }
    const std::shared_ptr<WorkspaceDocumentController>& workspaceDocuments() const {
        return m_workspaceDocuments;
    }
    // A cloud or workspace save or open is running.
    bool isSavingElsewhere() const;

    const Uuid& tabID() const { return m_tabID; }
    void setTabID(const Uuid& id) { m_tabID = id; }
    // Tabs with equal group ids share one window.
    const Uuid& tabGroupID() const { return m_tabGroupID; }
    void setTabGroupID(const Uuid& id) { m_tabGroupID = id; }
    // The window's Home tab shows no canvas and cannot be closed by the user.
    bool isHome() const { return m_isHome; }
    void setHome(bool home);

    // After every change of the document, its geometry or its save state.
    std::function<void()> onChange;
    // A save chosen in the close prompt has finished.
    std::function<void()> onCloseAfterSave;
    // A file began to be read into the tab: from now on the tab stands for it.
    std::function<void()> onOpeningStarted;

    // The file's name, else the title, else "Untitled Canvas".
    std::string displayName() const;
    bool isPromptingForSave() const { return m_isPromptingForSave; }

    // Why an opening ended without the file: its tab was closed, or another
    // opening took its place.
    static constexpr std::string_view kOpeningCancelled = "document.openingCancelled";

    // Reads a document file into this tab on a worker, so that the window and
    // the endpoint keep answering, while the tab shows how far it is; the
    // tab's content stays until the file is read. Notes it as recent once
    // open. `done` runs once, on the main loop; closing the tab first (which
    // stops the opening) answers kOpeningCancelled.
    void open(const std::filesystem::path& url, std::function<void(Result<void>)> done);
    // The same, the file read on this thread.
    Result<void> open(const std::filesystem::path& url);
    // A file is being read into the tab.
    bool isOpening() const { return static_cast<bool>(m_openingDone); }
    // The tab shows itself at work: its reading has lasted a moment.
    bool showsOpening() const { return m_showsOpening; }
    // How long a reading runs before the tab shows it. Showing it and taking
    // it back draws the whole window twice, more than most readings take.
    static constexpr std::chrono::milliseconds kOpeningShownAfter{300};
    // Whether the tab holds `url`, or is reading it to open: a second tab
    // on the same file would keep an edit journal of its own beside it.
    bool holdsFile(const std::filesystem::path& url) const;
    // Saves by the document's road: its own file, else (an untitled document)
    // the save panel, which reports its own failures.
    Result<void> save();
    // Asks for a ".morvex" file and saves there; `copy` only changes the
    // proposed name. Answers whether a file was written.
    void saveAs(bool copy, bool inRepository, std::function<void(bool)> done);
    // Answers whether the tab may close now: false when the person cancelled,
    // an error was shown, or a save started whose end calls onCloseAfterSave.
    void confirmClose(std::function<void(bool)> done);
    // A new untitled canvas with the welcome pages, not dirty.
    void reset();
    void showWelcomeArtboard();
    // Ends everything the tab runs; once, when it closes or the application ends.
    void stop();

  private:
    void install(MainQueue& queue);
    // Loads a document into the model with `load` and fits the camera to it,
    // the canvas reloading once for both.
    Result<void> placeOpened(const std::function<Result<void>()>& load);
    // Writes the opened document's design pages, asks for its Storybook and
    // notes the file as recent; `done` runs once the pages are written. Run
    // within the opening's reload batch, so what it changes at once joins
    // the opening's one pass.
    void afterOpening(const std::filesystem::path& url, std::function<void()> done);
    // Ends the opening under way, if any, with `result`.
    void finishOpening(Result<void> result);
    void notifyTab();
    void promptForUnsavedDocument(std::function<void(bool)> done);
    // The help of a failed preview over the tab's window; its first button copies the agent prompt.
    void presentPreviewHelp(const PreviewHelpAlert& alert);
    // The connection panels of the store, over the tab's window.
    void chooseProjectFolder(std::function<void(std::filesystem::path)> done);
    void askForStorybookAddress(const std::string& current, std::function<void(std::string)> done);
    void presentConnectionDetails(const ConnectionDetailsAlert& alert);
    void presentDesignPreviewSetup(const DesignPreviewSetupAlert& alert,
                                   std::function<void()> copyInstructions);
    void chooseReplacementStory(const StoryReplacementAlert& alert,
                                std::function<void(StoryReplacementAlert::Answer)> replace);
    // Asks once whether the project's Storybook may be started with `command`.
    void confirmStartCommand(const std::string& command, const std::filesystem::path& folder,
                             std::function<void(bool)> done);

    MainQueue& m_queue;
    std::unique_ptr<CanvasModel> m_model;
    std::shared_ptr<WorkspaceService> m_workspaceService;
    std::shared_ptr<AgentConversation> m_agentConversation;
    std::unique_ptr<CanvasView> m_canvasView;
    std::shared_ptr<AppStore> m_store;
    std::shared_ptr<McpDocument> m_mcpDocument;
    std::unique_ptr<AppShellView> m_shell;
    std::unique_ptr<DocumentPage> m_page;
    std::shared_ptr<TabWorkspaceCanvas> m_workspaceCanvas;
    std::shared_ptr<WorkspaceDocumentController> m_workspaceDocuments;
    std::shared_ptr<CloudDocumentController> m_cloudDocuments;
    std::unique_ptr<TabShellActions> m_shellActions;
    std::unique_ptr<TabShellViews> m_shellViews;
    DocumentWindow* m_window = nullptr;
    Uuid m_tabID = Uuid::random();
    Uuid m_tabGroupID = Uuid::random();
    bool m_isHome = false;
    bool m_isPromptingForSave = false;
    bool m_stopped = false;
    std::function<void(Result<void>)> m_openingDone;
    Timer m_showOpening;
    bool m_showsOpening = false;
};

} // namespace morvex
