#pragma once

#include "agent/AgentTerminalSession.h"
#include "document/CanvasEditSnapshot.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasModel.h"
#include "document/HTMLFrameContent.h"
#include "document/ImageImport.h"
#include "document/RemovedArtboardSnapshot.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"
#include "store/AgentConversationClient.h"
#include "store/CanvasTool.h"
#include "store/CanvasViewClient.h"
#include "store/ConnectionDetailsAlert.h"
#include "store/DesignEditorSession.h"
#include "store/DesignPreviewSetupAlert.h"
#include "store/InspectorDraftSession.h"
#include "store/InspectorScrubSession.h"
#include "store/LibrarySidebarTab.h"
#include "store/PreviewHealth.h"
#include "store/PreviewHelpAlert.h"
#include "store/StoryReplacementAlert.h"
#include "store/UndoManager.h"
#include "store/WorkspaceDocumentsClient.h"
#include "storybook/ComponentFreshness.h"
#include "storybook/FreshnessWorker.h"
#include "storybook/StoryCatalog.h"
#include "storybook/StoryControls.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/StorySourceResolver.h"
#include "storybook/WorkspaceFileWatcher.h"
#include "storybook/WorkspaceRevision.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

class StoryCatalogFilter;
class StorySearchIndex;
struct StoryMatches;
class WorkspaceService;

// What a tab hands its store. The model and the canvas view outlive the store.
struct AppStoreServices {
    CanvasModel& model;
    CanvasViewClient& canvasView;
    MainQueue& queue;
    // The tab's project service.
    std::shared_ptr<WorkspaceService> workspaceService;
    // None until the agent runtime exists; the history then attaches nothing.
    std::unique_ptr<AgentConversationClient> agentConversation;
    // Builds the live-collaboration controller on first use; none until the
    // workspace subsystem exists, and workspace documents then undo nothing.
    std::function<std::unique_ptr<WorkspaceDocumentsClient>()> makeWorkspaceDocuments;
    // Shows the help alert of a failed preview over the tab, modally; none: nothing is shown.
    std::function<void(const PreviewHelpAlert&)> presentPreviewHelp = {};
    // Replaces the general clipboard's contents with plain text; none: nothing is copied.
    std::function<void(const std::string&)> copyText = {};
    // Replaces the general clipboard's contents with canvas items (a
    // `CanvasNodesPayload`); none: nothing is copied.
    std::function<void(const std::string& payload)> copyCanvasNodes = {};
    // Reads the canvas items on the general clipboard and calls `done` on the
    // main thread with their payload, none when it holds none, or the reason
    // they cannot be read. None: the clipboard never holds any.
    std::function<void(std::function<void(Result<std::optional<std::string>>)> done)> readCanvasNodes = {};
    // Asks for the project's folder and calls `done` with it once chosen;
    // a cancel calls nothing. None: nothing is asked.
    std::function<void(std::function<void(std::filesystem::path)> done)> chooseProjectFolder = {};
    // Asks for a Storybook address, proposing `current`, and calls `done` with
    // the text as typed once confirmed; a cancel calls nothing. None: nothing is asked.
    std::function<void(const std::string& current, std::function<void(std::string)> done)>
        askForStorybookAddress = {};
    // Shows the connection's status and error details over the tab, modally; none: nothing is shown.
    std::function<void(const ConnectionDetailsAlert&)> presentConnectionDetails = {};
    // Shows the modal alert of a failure the person started directly; none: nothing is shown.
    std::function<void(const Error&)> presentError = {};
    // Hands a "file://" or "http(s)://" address to this computer's default
    // handler for it (the file's application, the browser); none: nothing opens.
    std::function<void(const std::string& uri)> openURI = {};
    // Asks the person whether the project's start command, shown as one
    // line, may run in `folder` on this computer, and calls `done` with the
    // answer. None: nothing is asked and nothing runs.
    std::function<void(const std::string& command, const std::filesystem::path& folder,
                       std::function<void(bool)> done)>
        confirmStartCommand = {};
    // Shows the alert over the tab, modally, and calls `copyInstructions` when
    // the person asks for them. None: nothing is shown.
    std::function<void(const DesignPreviewSetupAlert&, std::function<void()> copyInstructions)>
        presentDesignPreviewSetup = {};
    // Shows the chooser over the tab and calls `replace` with the field's
    // answer once the person pressed its first button; a cancel calls
    // nothing. None: nothing is shown.
    std::function<void(const StoryReplacementAlert&,
                       std::function<void(StoryReplacementAlert::Answer)> replace)>
        chooseReplacementStory = {};
    // Asks where an HTML file goes, proposing `name`, and calls `done` with
    // the place chosen, or none when cancelled. None: nothing is asked and
    // `done` hears none.
    std::function<void(const std::string& name,
                       std::function<void(std::optional<std::filesystem::path>)> done)>
        chooseHTMLExportLocation = {};
};

// The hub of one document tab: selection, tools, side panels and filters,
// the one undoable edit road with its history, and the state the panels
// follow. Main thread only.
//
// Made only as a shared object, because everything it installs on the model
// and the canvas view holds it weakly: once the tab lets it go, those
// callbacks do nothing and query hooks answer false.
class AppStore : public std::enable_shared_from_this<AppStore> {
    struct Passkey {};

  public:
    // The phase of the Storybook bootstrap.
    enum class CatalogLoadPhase { idle, checking, starting };
    // The recovery the connection UI offers after a failure.
    enum class CatalogRecoveryAction { none, reconnect, retry };
    // The observable properties; an observer is told which one was assigned.
    enum class Published {
        previewHealth,
        currentBranch,
        workspaceUpdating,
        propertyReview,
        previewFailures,
        connectionDetails,
        librarySidebarTab,
        sidebarCollapsed,
        inspectorCollapsed,
        catalog,
        catalogMessage,
        catalogLoadPhase,
        catalogRecoveryAction,
        selectedItemID,
        searchText,
        isCommandBarPresented,
        activeTool,
        includedTags,
        excludedTags,
        revision,
        staleComponentIDs,
        orphanedStoryIDs,
        staleDesignPageIDs,
        catalogIsStale,
        historyRevision,
        designEditorSession,
        // The controls read for the inspector's target changed.
        storyControlMetadata,
        startConfirmation,
    };
    using Subscription = ObserverList<Published>::Subscription;

    static constexpr double kSidePanelWidth = 285;
    static constexpr std::size_t kUndoLevels = 200;
    static constexpr std::chrono::milliseconds kConnectionHealthInterval{6000};
    static constexpr std::string_view kInitialCatalogMessage =
        "Ask your agent to connect a Storybook workspace.";
    static constexpr std::string_view kScrubUndoName = "Adjust value";

    static std::shared_ptr<AppStore> create(AppStoreServices services);
    AppStore(Passkey, AppStoreServices services);
    ~AppStore();
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // Told after every assignment of a published property, equal or not.
    [[nodiscard]] Subscription observe(std::function<void(Published)> observer);

    CanvasModel& model() const { return m_model; }
    CanvasViewClient& canvasView() const { return m_canvasView; }
    MainQueue& queue() const { return m_queue; }
    const std::shared_ptr<WorkspaceService>& workspaceService() const { return m_workspaceService; }
    // The tab's agent shell; whatever it still runs ends with the tab.
    AgentTerminalSession& terminalSession() const { return *m_terminalSession; }

    // ---- Published state (AppStore.cpp)

    PreviewHealth previewHealth() const { return m_previewHealth; }
    // Every assignment redraws the canvas, so notices follow the connection.
    void setPreviewHealth(PreviewHealth health);
    const std::optional<std::string>& currentBranch() const { return m_currentBranch; }
    bool workspaceUpdating() const { return m_workspaceUpdating; }
    void setWorkspaceUpdating(bool updating);
    const std::map<Uuid, std::vector<std::string>>& propertyReview() const { return m_propertyReview; }
    const std::map<Uuid, ArtboardPreviewFailure>& previewFailures() const { return m_previewFailures; }
    const std::string& connectionDetails() const { return m_connectionDetails; }
    // The person is being asked whether the project's start command may run;
    // nothing starts until they answer.
    bool awaitsStartConfirmation() const { return m_startConfirmationsAsked > 0; }
    LibrarySidebarTab librarySidebarTab() const { return m_librarySidebarTab; }
    void setLibrarySidebarTab(LibrarySidebarTab tab);
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    void setSidebarCollapsed(bool collapsed);
    bool inspectorCollapsed() const { return m_inspectorCollapsed; }
    void setInspectorCollapsed(bool collapsed);
    const StoryCatalog& catalog() const { return *m_catalog; }
    using StorySearchIndexReady = std::function<void(std::shared_ptr<const StorySearchIndex>)>;
    // Hands `ready` the catalog's stories with their search text folded, a
    // snapshot a worker may keep reading while the catalog changes: at once
    // when it is made, else on the main queue once a worker has made it from
    // the catalog as it is now. Made once per catalog.
    void withStorySearchIndex(StorySearchIndexReady ready);
    // Moves on whenever the catalog's sections or tags change (and only
    // then), so a view compares a number where it would compare catalogs.
    std::uint64_t catalogRevision() const { return m_catalogRevision; }
    const std::string& catalogMessage() const { return m_catalogMessage; }
    CatalogLoadPhase catalogLoadPhase() const { return m_catalogLoadPhase; }
    CatalogRecoveryAction catalogRecoveryAction() const { return m_catalogRecoveryAction; }
    // The catalog source acted on last, and the fingerprint of the index the catalog came from.
    const std::optional<std::string>& lastCatalogSourceKey() const { return m_lastCatalogSourceKey; }
    const std::optional<std::string>& lastCatalogIndexFingerprint() const {
        return m_lastCatalogIndexFingerprint;
    }
    const std::optional<Uuid>& selectedItemID() const { return m_selectedItemID; }
    // Moving to another item drops the inspector's unsaved drafts.
    void setSelectedItemID(std::optional<Uuid> id);
    const std::string& searchText() const { return m_searchText; }
    void setSearchText(std::string text);
    bool isCommandBarPresented() const { return m_isCommandBarPresented; }
    void setCommandBarPresented(bool presented);
    CanvasTool activeTool() const { return m_activeTool; }
    // What the canvas reports; choosing a tool goes through chooseTool.
    void setActiveTool(CanvasTool tool);
    // The tool palette and the command bar: the canvas makes the tool active
    // and reports it back, so the store and the canvas never disagree.
    void chooseTool(CanvasTool tool);
    const std::set<std::string>& includedTags() const { return m_includedTags; }
    void setIncludedTags(std::set<std::string> tags);
    const std::set<std::string>& excludedTags() const { return m_excludedTags; }
    void setExcludedTags(std::set<std::string> tags);
    // Raised whenever something views derive from the store changed: every
    // model change, and a resize of the selected item.
    long long revision() const { return m_revision; }
    void setRevision(long long revision);
    const std::set<std::string>& staleComponentIDs() const { return m_staleComponentIDs; }
    const std::set<std::string>& orphanedStoryIDs() const { return m_orphanedStoryIDs; }
    const std::set<Uuid>& staleDesignPageIDs() const { return m_staleDesignPageIDs; }
    bool catalogIsStale() const { return m_catalogIsStale; }

    // Its every field change is also published as `designEditorSession`.
    const DesignEditorSession& designEditorSession() const { return m_designEditorSession; }
    InspectorDraftSession& inspectorDraftSession() { return m_inspectorDraftSession; }
    InspectorScrubSession& inspectorScrubSession();
    // The live-collaboration controller, built on first use; none without a builder.
    WorkspaceDocumentsClient* workspaceDocuments();

    // ---- Derived values, computed on each read (AppStore.cpp)

    // The selected item when it is on the current page.
    std::optional<CanvasNode> selectedItem() const;
    // The item with this id when it is on the current page.
    std::optional<CanvasNode> itemOfPageShown(const Uuid& id) const;
    // The catalog's story of the selected story artboard.
    std::optional<StoryRef> selectedStoryRef() const;
    // The story artboards of the current page showing one of the stories, in drawing order.
    std::vector<Uuid> instanceIDs(const std::set<std::string>& storyIDs) const;
    // The catalog's sections as the library's search text and tag filters let them through.
    std::vector<StorySection> sections() const;
    // Where the stories of sections() are in the catalog's sections. Worked
    // out once per catalog, search text and tags; a search that grows looks
    // only among the stories the last one kept.
    std::shared_ptr<const StoryMatches> storyMatches() const;

    // ---- Panels and filters (AppStore.cpp)

    // Scrolls the items into view between the side panels and selects the first.
    void revealInstances(const std::vector<Uuid>& ids);
    // What the views call to show or hide a side panel: the flag, then the
    // canvas view's insets follow.
    void showLibrarySidebar(bool shown);
    void showInspector(bool shown);
    // Hides both side panels, or shows both when both are hidden.
    void toggleSidebars();
    // Tells the canvas view how much of it the side panels cover.
    void updateCanvasViewportInsets();
    void toggleIncludedTag(const std::string& tag);
    void toggleExcludedTag(const std::string& tag);
    void clearFilters();
    // Back to the catalog state of a tab without a project, for a new untitled
    // canvas; a bootstrap still running finds itself overtaken.
    void resetCatalog();
    // The tab is going: no more health checks or workspace recoveries start,
    // and those waiting are cancelled.
    void stopBackgroundWork();

    // ---- The edit road and the undo history (AppStoreUndo.cpp)

    // Runs `change` at once inside one change batch and makes it one undo step
    // named `name` when the document changed. Refused, without running the
    // change, while the document's file is in question. An edit made inside
    // another edit belongs to the outer one's step.
    void editCanvas(std::string_view name, const std::function<void()>& change);
    // For a change already made to the model, given the snapshot taken before it.
    void registerCanvasEdit(const CanvasEditSnapshot& before, std::string_view name);
    // A page editor's change of its page, as one step of the same history.
    void recordDesignHistory(const Uuid& itemID, const DesignHistoryTransaction& transaction);
    // Everything edited from here to endInspectorScrub() becomes one step.
    void beginInspectorScrub();
    void endInspectorScrub();
    // To the page editor that is editing text, to the shared workspace
    // document, or to this tab's history. Refused while the file is in question.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    // Raised on every registration and every undo or redo of the history.
    long long historyRevision() const { return m_historyRevision; }
    void setHistoryRevision(long long revision);
    // The tab's history, for menu titles.
    const UndoManager& history() const { return m_history; }
    // Forwards a command to the selected item's page editor.
    void sendDesignEditorCommand(std::string_view action, const StringMap& values = {});
    // The layers panel's hovered row, kept as a page's hover is.
    void setLayerHover(const std::optional<Uuid>& itemID, const std::optional<std::string>& layerID) {
        handleLayerHover(itemID, layerID);
    }

    // ---- Pages (AppStorePages.cpp): each change one undo step, switching none;
    // every one clears the canvas selection first.

    // Appends "Page N" and shows it.
    void addPage();
    // Blanks at either end are trimmed; an empty title changes nothing.
    void renamePage(const Uuid& id, std::string_view title);
    // The page's items and their comments go with it; the last page stays.
    void deletePage(const Uuid& id);
    void switchPage(const Uuid& id);

    // ---- Images (AppStoreImageImport.cpp): read and stored on a worker, then
    // inserted as one step "Insert image" into the selected frame's page or
    // onto the canvas. A failure is shown and inserts nothing.

    void insertImageFile(std::filesystem::path file);
    // Image bytes dropped or pasted, read by the same checks as a file.
    void insertImageData(std::string bytes);
    // Files dropped at a canvas point: each lands centred there (the next a
    // little lower right), inside the frame under the point when one takes
    // it, else on the canvas.
    void insertDroppedImageFiles(const std::vector<std::filesystem::path>& files, CanvasPoint point);
    // Downloads an http or https image (50,000,000 bytes at most; 30 s of
    // silence or about a minute in all ends it) and stores it like a file, on
    // a worker. `done` runs on the main loop while the store lives.
    void importRemoteImage(std::string url, std::function<void(Result<ImportedImage>)> done);

    // A new element of `kind` (text "Text", white, 20 px text, 240 × 180
    // points): into the selected frame's page through its editor, or onto the
    // canvas at the middle of the view as one undo step, then selected.
    void insertHTMLFrameElement(HTMLFrameElement::Kind kind);

    // ---- Canvas editing commands and the clipboard (AppStoreCanvasCommands.cpp)

    // Runs a command by name ("copy", "paste", "cut", "duplicate", "delete",
    // "group", "ungroup", "undo", "redo", "toggleSidebars"): true when the name
    // is known. Nothing runs while the document's file is in question.
    bool handleCanvasCommand(std::string_view name);
    // One step "Delete objects" for the canvas selection, then nothing is selected.
    void deleteCanvasSelection();
    void copyCanvasSelection();
    // Copies of the clipboard's items 20 points down and right, as one step
    // "Paste objects"; without canvas items, the selected page editor pastes.
    // Unreadable items change nothing and say why.
    void pasteCanvasSelection();
    // Layers selected in the item's page editor are duplicated there;
    // otherwise copies of the canvas selection, as one step.
    void duplicateSelection();
    // Copies of the canvas selection, whatever a page editor has selected.
    void duplicateCanvasItems();
    // A copy of the item exactly over it, with no undo step of its own (the
    // drag that moves it registers one); none for an unknown item.
    std::optional<Uuid> beginOptionDuplicate(const Uuid& id);

    // ---- Story catalog and Storybook readiness (AppStoreCatalog.cpp, AppStoreBootstrap.cpp)

    // Reloads the catalog when the document's project, Storybook address or
    // file changed since the last look; a new file alone keeps the catalog.
    void handleCatalogSourceChangeIfNeeded();
    // Makes served index bytes the published catalog and keeps them in the
    // project's cache file; bytes that are no index leave the catalog shown.
    void applyCatalog(std::string_view indexBytes);
    // The same for bytes already read into `catalog`, whose fingerprint is given.
    void applyParsedCatalog(std::string_view indexBytes, StoryCatalog catalog, std::string fingerprint);
    // Starts a bootstrap on a later turn: fetch the index and, when nothing
    // answers, start the project's own Storybook and wait for it.
    void ensureStorybookReady();
    // The same, also taking every current component as up to date.
    void refreshCatalog();
    // The bootstrap itself; `done` runs once it ends, however it ends. A run
    // for the address already loading ends at once, and a newer run retires
    // an older one at its next wait without it touching the published state.
    void ensureStorybookReadyAndWait(bool acceptAllBaselines, bool reloadPreviews,
                                     std::function<void()> done = {});
    // The sentence shown for an error of reconnecting.
    static std::string friendlyCatalogError(const Error& error);
    // The last start failed for want of the project's dependencies or tools.
    bool workspaceNeedsSetup() const;
    // The server answers but serves none of the stories on the page shown.
    bool serverHasDifferentStories() const;
    // The page shows design pages that the running Storybook does not serve.
    bool needsDesignPreviewSetup() const;
    // The label of the connection-status button.
    std::string connectionAction() const;

    // ---- Story artboards (AppStoreArtboards.cpp)
    // Each acts on the page shown: an id of another page is unknown and
    // changes nothing. Adding stories and duplicating change the model
    // directly, outside the edit road; only duplicating and deleting
    // register undo steps of their own.

    static constexpr double kPlacementGap = 48;
    static constexpr CanvasSize kNewStorySize{800, 600};
    // Where a story inserted into the selected frame lands in it, without a point.
    static constexpr double kInsertedStoryOffset = 32;
    static constexpr std::string_view kAddStoryUndoName = "Add Story";
    static constexpr std::string_view kAddStoriesUndoName = "Add Stories";
    static constexpr std::string_view kDuplicateUndoName = "Duplicate";
    static constexpr std::string_view kRemoveFrameUndoName = "Remove Frame";
    static constexpr std::string_view kDeleteDesignPageUndoName = "Delete Design Page";

    // A new artboard's title: the last non-empty part of the story's title
    // ("/" separated; the whole title when there is none), " / ", its name.
    static std::string storyArtboardTitle(const StoryRef& story);
    // Puts the story on the canvas, at `at` or at the free placement. A
    // story artboard, HTML frame or design page under the point (or, without
    // a point, the selected one) receives it as a component through its page
    // editor instead. Nothing without a known Storybook address.
    void addStory(const StoryRef& story, std::optional<CanvasPoint> at = std::nullopt);
    // Where and how a story artboard is placed when the caller decides
    // everything itself, as an agent does: nothing is inserted into a frame,
    // selected or revealed.
    struct StoryArtboardPlacement {
        std::string baseURL;
        std::string title;
        CanvasRect frame;
        StringMap args = {};
        StringMap globals = {};
        std::optional<std::string> viewport = std::nullopt;
        // The model resizes the artboard once the story reports its size.
        bool sizesToStory = false;
    };
    // The story as a new artboard of the page shown, as one "Add Story" step.
    // None, and no change, when the frame is not finite.
    std::optional<Uuid> addStory(const StoryRef& story, const StoryArtboardPlacement& placement);
    // Puts a finished item on the page shown as one undo step named `undoName`.
    std::optional<Uuid> addArtboard(CanvasNode item, bool sizesToStory, std::string_view undoName);
    // An artboard for every story of the group, whatever is selected, in one
    // change notification; then reveals every artboard of the group's stories.
    void addAllStories(const ComponentGroup& group);
    // Whether duplicateArtboard() copies the item: any artboard of the page
    // shown but a design page, whose copy needs the page writer.
    bool canDuplicate(const Uuid& id) const;
    // A copy titled "<title> Copy" at the free placement, as one undo step.
    void duplicateArtboard(const Uuid& id);
    // Removes the artboard and its comments; with `registerUndo`, as one step
    // ("Delete Design Page" for HTML frames and design pages, else "Remove Frame").
    void deleteArtboard(const Uuid& id, bool registerUndo);
    // Puts a removed artboard back where it was, selects it and registers
    // its deletion as the opposite step.
    void restoreDeletedArtboard(const RemovedArtboardSnapshot& snapshot);

    // ---- Replacing a story (AppStoreStoryReplacement.cpp)

    static constexpr std::string_view kReplaceStoryUndoName = "Replace Story";
    // Points a story artboard of the page shown at another story of the
    // catalog. Its id, title, frame, comments, design edits, args, globals
    // and viewport stay; its preview starts afresh, its failure and
    // properties under review are forgotten. One undo step, which puts the
    // old story back and leaves nothing to redo. A story the catalog does
    // not list, or an item that is no story artboard: nothing.
    void replaceStory(const Uuid& id, const std::string& storyID);
    // Lets the person choose the story among the catalog's (the design
    // pages' harness left out), by title and then name, and replaces the
    // artboard's story with it. Nothing is offered when there is none.
    void presentStoryReplacement(const Uuid& id);

    // ---- HTML frames from stories, design-preview repair (AppStoreDesignPages.cpp)

    static constexpr std::string_view kCopyToHTMLUndoName = "Copy to HTML Frame";
    static constexpr std::string_view kHTMLFrameTitleSuffix = " Frame";
    static constexpr std::string_view kHTMLFrameStylesheet = "src/styles.css";
    static constexpr std::string_view kRestartFailedMessage =
        "The preview server couldn’t be restarted. Check connection details.";
    // Captures what a story artboard (or a local component's design page) of
    // the page shown renders into a new HTML frame at the free placement, as
    // one step, and selects it. Other items: nothing. A failed capture is
    // shown while its document is still open; a capture that ends after the
    // document or the item went away changes nothing.
    void copyToHTMLFrame(const Uuid& id);
    // Design pages need Morvex's own Storybook: one Morvex runs is restarted
    // (and every preview reloaded); for one started elsewhere the person
    // learns what its owner must do and may copy instructions for an agent.
    // Nothing without a project connection.
    void repairDesignPreviews();
    // What repairDesignPreviews() copies for an agent.
    static std::string designPreviewSetupInstructions();

    static constexpr std::string_view kEditHTMLUndoName = "Edit HTML source";
    static constexpr std::string_view kDesignSystemUndoName = "Change design system";
    static constexpr std::string_view kRenameFrameUndoName = "Rename frame";
    // The selected HTML frame's markup, or whether it takes the project's
    // stylesheet; one step each, none for another kind of item or no change.
    void setHTML(std::string html);
    void setUseDesignSystem(bool use);
    // Renames the selected item, whatever its kind, as one step; refused,
    // like every edit, while the document's file is in question.
    void setDesignPageTitle(std::string title);
    // The same for the item of the page shown with this id, for a field
    // that was editing that item when its text was committed.
    void setDesignPageTitle(const Uuid& id, std::string title);

    // ---- Frame source and portable export (AppStoreFrameSource.cpp)

    static constexpr std::string_view kEditReactSourceUndoName = "Edit React source";
    // The selected design page's source, written into the project first: no
    // project, nothing changes; a failed write is shown in the catalog's
    // message and the page keeps its old source; else one step, the page
    // kept with its imports into the project made portable.
    void setDesignPageSource(std::string source);
    // The connected project's folder, where "morvex-asset://project/" files
    // are; none without a project.
    std::optional<std::filesystem::path> projectRepositoryRoot() const;
    // The folder the project's stylesheet paths start from; none without a project.
    std::optional<std::filesystem::path> projectStylesheetRoot() const;
    // The save panel of an HTML export; without one, `done` hears none.
    void chooseHTMLExportLocation(const std::string& name,
                                  std::function<void(std::optional<std::filesystem::path>)> done);
    // The modal alert of a failure the person started directly.
    void presentFailure(const Error& error);

    // ---- Static HTML export of the selection (AppStoreHTMLExport.cpp)

    // The selected items of the current page as one static HTML page, saved
    // where the person chooses (proposing the selected item's title, else
    // "Selection"). Nothing selected: nothing happens; a live component among
    // them or a failed write: a modal alert.
    void exportCanvasSelection();

    // ---- Design pages written and changed (AppStoreDesignPageEdits.cpp)

    static constexpr std::string_view kUpdateDesignPageUndoName = "Update design page";
    static constexpr std::string_view kLocalComponentTitleSuffix = " Local";
    static constexpr std::string_view kExploreNeedsWorkspaceMessage =
        "Connect this story's local workspace to explore its source.";
    static constexpr std::string_view kDesignPageNeedsStorybookMessage =
        "Ask your agent to connect a Storybook workspace before adding live design pages.";
    static constexpr std::string_view kCreatingDesignPageMessage = "Creating design page…";
    // Shows a design page's outcome in the library's status line.
    void setDesignPageStatus(std::string message);
    // What a new design page is made of; its slug and place are worked out.
    struct NewDesignPage {
        std::string title;
        std::string source;
        CanvasSize size;
        std::optional<BytesMap> files = std::nullopt;
        std::optional<StringMap> globals = std::nullopt;
        std::optional<LiveDesignPageContent::Kind> kind = std::nullopt;
        std::optional<StringMap> args = std::nullopt;
        std::optional<std::string> viewport = std::nullopt;
        std::optional<std::string> originStoryID = std::nullopt;
    };
    // Writes the page into the document's design-page folder, puts it at the
    // free placement (no undo step: the files are already written), selects
    // it and waits for the running Storybook to list it; until then it shows
    // as pending. Without a Storybook or project, or when the files cannot be
    // written, the status line says why and nothing is added.
    void addDesignPage(NewDesignPage page);
    // Copies a story artboard's source and local imports, read on a worker,
    // into a new local-component design page beside it.
    void exploreAsDesign(const Uuid& id);

    // ---- Story settings (AppStoreStoryEdits.cpp)
    // Each is one undo step on the edit road, and none when nothing changed.

    static constexpr std::string_view kUpdateStoryUndoName = "Update Story";
    static constexpr std::string_view kCanvasGlobalsUndoName = "Change Globals";

    // What changes on a story artboard; a member left out stays as it is.
    struct StoryArtboardUpdate {
        std::optional<StringMap> args = std::nullopt;
        std::optional<StringMap> globals = std::nullopt;
        // "" clears the viewport and keeps the size; a preset's id takes the
        // preset's size; any other text is kept as the viewport, size unchanged.
        std::optional<std::string> viewport = std::nullopt;
    };
    // False, changing nothing, when no story artboard of the page shown has the id.
    bool updateStory(const Uuid& id, const StoryArtboardUpdate& update);
    // Replaces the globals every story artboard of the canvas is shown with.
    void setCanvasGlobals(StringMap globals);

    // ---- Story controls (AppStoreStoryControls.cpp)
    // The inspector's edits of a story's args and globals. The three setters
    // that act on the selection do nothing without one; each is one undo
    // step, none when nothing changed. A map holding a value longer than
    // StoryControlValue::kMaxEncodedBytes is refused whole.

    static constexpr std::string_view kChangeArgsUndoName = "Change component properties";
    static constexpr std::string_view kChangeStoryGlobalsUndoName = "Change frame theme";
    static constexpr std::string_view kChangeCanvasThemeUndoName = "Change canvas theme";
    static constexpr std::string_view kChangeViewportUndoName = "Change viewport";

    // The selected story's (or local component's) args.
    Result<void> setArgs(StringMap args);
    // The selected story's (or local component's) own globals.
    Result<void> setStoryGlobals(StringMap globals);
    // The canvas-wide globals, as the inspector's "Canvas globals" change them.
    Result<void> changeCanvasTheme(StringMap globals);
    // The selected artboard's viewport preset and size; none clears the preset.
    void applyViewport(const std::optional<ViewportPreset>& preset);
    // Which item's controls the inspector shows and when to read them again.
    InspectorControlsIdentity inspectorControlsLoadID() const;
    // The item whose controls the inspector shows: the selected story artboard
    // or local component, else the page's first story artboard.
    std::optional<CanvasNode> inspectorControlsTarget() const;

    // ---- Source navigation (AppStoreSources.cpp)
    // Files and addresses go to the openURI service; nothing from a
    // document is ever run. Whatever is missing ends an operation silently.

    // The story's file (its index import path) under the Storybook root; the
    // selected story artboard's story when none is given.
    void openStorySource(std::optional<StoryRef> story = std::nullopt);
    // The same for the story's component file.
    void openComponentSource(std::optional<StoryRef> story = std::nullopt);
    // The story in Storybook's own interface, served from the selected story
    // artboard's base address when one is selected, else from the known
    // address; only an http(s) address is opened.
    void openInStorybook(std::optional<StoryRef> story = std::nullopt);
    // The base address most used by the story artboards of the page shown;
    // of equal counts, the first address in plain text order.
    std::optional<std::string> inferredStorybookURL() const;
    // The connection's address when it is set, else the inferred one: the
    // one Storybook address every panel and the bootstrap use.
    std::optional<std::string> knownStorybookURL() const;

    // ---- Local components (AppStoreLocalComponents.cpp)

    static constexpr std::string_view kLocalComponentIsolationRequest =
        "Make this local component self-contained by copying its remaining project source dependencies into "
        "its private files and rewriting imports. Keep external package dependencies explicit. Preserve its "
        "behavior and styling; report anything that cannot be isolated.";
    // The preview page of the story the selected design page was copied
    // from; nothing without one or without a web address.
    void openLocalOrigin();
    // The item's help prompt, a line feed, then the request to make the
    // local component self-contained; empty for an item not on the page shown.
    std::string localComponentIsolationRequest(const Uuid& id) const;
    // Puts localComponentIsolationRequest on the clipboard; nothing for an unknown item.
    void copyLocalComponentIsolationRequest(const Uuid& id);
    // The selected local component's own copy of its story file, or with
    // `component` of its component file, in its design page's folder: the
    // page's file that the story's file in the project ends with, else (for
    // the story file) the one its page source imports its stories from.
    // None when the page has no such file or is no local component.
    std::optional<std::filesystem::path> localSourceURL(bool component) const;
    // Opens that file in this computer's default application for it.
    void openLocalSource(bool component);

    // ---- Design-system root (DesignSystemRoot.cpp)

    // The document's Storybook folder, from its project connection.
    std::optional<std::filesystem::path> designSystemRoot() const;
    // Where the story index's paths resolve: designSystemRoot() in its repository.
    std::optional<StorySourceRoots> storySourceRoots() const;
    // Whether the running Storybook renders this document's design pages:
    // its harness story comes from this document's design-page folder.
    bool isDesignPreviewRegistered() const;

  private:
    // When a preview last failed and how often it was retried.
    struct RetryEntry {
        int attempts = 0;
        std::chrono::steady_clock::time_point next;
    };

    // Construction after the object exists, so its callbacks can hold it weakly.
    void install();
    // A cached index of the tab's project, so its stories are listed before the server answers.
    void takeCachedStoryIndex();
    void installModelCallbacks();
    void installCanvasViewHooks();
    void publish(Published property);

    // Model callbacks (AppStoreModelCallbacks.cpp)
    void handleExternalReload();
    void handleModelChange();
    void handleGeometryChange(const Uuid& id);
    // Empties the history and gives it to the model's current document.
    void resetHistory();
    void rematerializeDesignPages();
    void applicationDidBecomeActive();
    void scheduleConnectionHealthCheck();

    // Component freshness (AppStoreFreshness.cpp)
  public:
    void loadFreshnessBaselinesIfNeeded();
    // Seeds missing baselines, compares and publishes the marks. The sources
    // are hashed away from the main loop, so the marks change on a later
    // turn; `done` runs once they have. Asked again while a recompute runs,
    // it runs once more after that one.
    void recomputeFreshness(std::function<void()> done = {});
    // Takes every current fingerprint as baseline, then recomputes; `done` runs after that.
    void acceptAllCurrentBaselines(std::function<void()> done = {});
    void clearFreshnessUI();
    // The items on the page shown that carry a story id the catalog no longer lists.
    std::vector<CanvasNode> orphanedCanvasItems() const;
    std::set<Uuid> orphanedCanvasItemIDs() const;
    std::size_t outdatedCount() const;
    // Refreshes everything marked outdated; `done` runs once when finished.
    void refreshOutdatedAndWait(std::function<void()> done);
    // Component freshness, continued (AppStoreFreshness.cpp)
    // Document file path and repository root: whose baselines are in memory.
    std::string freshnessStorageKey() const;
    // Writes the baselines, on the freshness worker, when they changed since the last write.
    void persistFreshnessBaselines();
    // The story ids of the story artboards on the page shown.
    std::set<std::string> onCanvasStoryIDs() const;
    // The design pages on the page shown, in item order.
    std::vector<LiveDesignPageEntry> liveDesignPageEntries() const;
    // Reloads the component's previews and takes its sources as current;
    // `done` runs once the marks say so.
    void refreshComponent(const ComponentGroup& component, std::function<void()> done = {});
    // refreshOutdatedAndWait() on a later turn, for callers that do not wait.
    void refreshOutdated();
    const FreshnessBaselines& freshnessBaselines() const { return m_freshnessBaselines; }

    // Connection health (AppStoreHealth.cpp): one check of this tab; `done`
    // runs once when it is over, whatever it found.
    void checkConnectionHealth(std::function<void()> done);

  private:
    // Component freshness (AppStoreFreshness.cpp)
    using ComponentFingerprints = std::map<std::string, std::string>;
    // The current fingerprints of the components (none without a Storybook
    // folder), hashed on the freshness worker, then `apply` on a later turn
    // while the store lives.
    void fingerprintComponents(std::vector<ComponentSources> sources,
                               std::function<void(AppStore&, ComponentFingerprints)> apply);
    // Seeds, compares and publishes; the components' marks only with their fingerprints.
    void applyFreshness(const std::optional<ComponentFingerprints>& fingerprints);
    void applyRecomputedFreshness(ComponentFingerprints fingerprints);
    void acceptCurrentBaselines(std::optional<std::vector<ComponentGroup>> components,
                                std::optional<std::set<Uuid>> designPageIDs, bool includeCatalog,
                                std::function<void()> done);

    // Connection health (AppStoreHealth.cpp)
    void fetchIndexForHealthCheck(std::string address, std::function<void()> done);
    void didFetchHealthIndex(long long generation, const std::string& address,
                             Result<StoryIndexFetcher::ServedIndex> index, std::function<void()> done);
    // A result fetched for `address` still applies: no bootstrap since `generation`, the
    // same address, and no catalog load running.
    bool healthResultCounts(long long generation, const std::string& address) const;
    void applyIndexIfChanged(StoryIndexFetcher::ServedIndex index, const std::set<Uuid>& orphansBefore);
    void retryFailedPreviews(const std::set<Uuid>& orphans);
    void reportUnansweredServer(const std::string& address, const Error& error);

  public:
    // Preview problems and property review (AppStorePreviewProblems.cpp)
    // The notice over a story artboard's or design page's preview; none for other items.
    std::optional<PreviewNotice> previewNotice(const CanvasNode& item) const;
    // What every story and design page shows now whatever it is; none when
    // each one's depends on the item.
    std::optional<PreviewNotice> sharedPreviewNotice() const;
    // What the retry button of an item's notice does: reload the preview, or
    // first bring back the connection or the catalog it needs.
    void retryPreview(const Uuid& id);
    // The help alert with the item's prompt for a coding agent.
    void presentPreviewHelp(const Uuid& id);
    // Everything an agent needs to restore the item's preview; empty when the
    // item is not on the page shown.
    std::string previewHelpPrompt(const Uuid& id) const;
    // The items of the page shown whose preview failed or whose story is gone,
    // while the connection is up and the checkout is not changing.
    std::vector<CanvasNode> affectedPreviewItems() const;
    // Copies the help prompts of every affected item, a blank line apart.
    void copyAffectedPreviewPrompt();
    // Selects the first item of the page shown with properties to review and opens the inspector.
    void focusPropertyReview();
    // Drops the item's args under review, as one undo step, and reloads its preview.
    void resetReviewedProperties(const Uuid& id);
    // Replaces the args of a story artboard or design page of the page shown,
    // with no undo step of its own.
    void setItemArgs(const Uuid& id, StringMap args);

    // ---- Comments (AppStoreComments.cpp)
    // Each change is one undo step on the edit road, and none when nothing
    // changed. Refused, changing nothing: a text that is empty or only blanks
    // ("emptyCommentText"), an id of no comment ("unknownComment"), an item
    // that is not on the page shown ("unknownItem") and any edit while the
    // document's file is in question ("editsPaused").

    static constexpr std::string_view kAddCommentUndoName = "Add comment";
    static constexpr std::string_view kReplyToCommentUndoName = "Reply to comment";
    static constexpr std::string_view kEditCommentUndoName = "Edit comment";
    static constexpr std::string_view kMoveCommentUndoName = "Move comment";
    static constexpr std::string_view kResolveCommentUndoName = "Resolve comment";
    static constexpr std::string_view kReopenCommentUndoName = "Reopen comment";
    static constexpr std::string_view kDeleteCommentUndoName = "Delete comment";

    // A new open thread pinned at `point` (in the item's own points) of an
    // item of the page shown; answers its id.
    Result<Uuid> addComment(const Uuid& itemID, CanvasPoint point, std::string text,
                            std::optional<CanvasComment::Element> element = std::nullopt);
    // A reply keeps the thread's status: answering a resolved thread leaves it resolved.
    Result<void> replyToComment(const Uuid& commentID, std::string text, std::string author);
    Result<void> editComment(const Uuid& commentID, std::string text);
    // The pin is kept inside its item, which must be on the page shown.
    Result<void> moveComment(const Uuid& commentID, CanvasPoint point);
    // Resolves the thread, or with false reopens it.
    Result<void> resolveComment(const Uuid& commentID, bool resolved = true);
    Result<void> reopenComment(const Uuid& commentID) { return resolveComment(commentID, false); }
    // The thread leaves with its replies.
    Result<void> deleteComment(const Uuid& commentID);
    // The clipboard text for an agent outside the application: the
    // resolve-comments instructions naming this document.
    std::string resolveCommentsCopyText() const;
    // Puts resolveCommentsCopyText() on the clipboard; false without a clipboard.
    bool copyResolveCommentsPrompt();
    // Where a request to resolve comments went.
    enum class CommentHandOff { none, drafted, copied };
    // Stages the resolution prompt of one open comment, or without an id of
    // commentResolution(), in the agent's composer; where no composer takes
    // it, puts the same prompt on the clipboard. None: nothing to resolve.
    CommentHandOff handCommentsToAgent(const std::optional<Uuid>& commentID);

  private:
    Result<void> editExistingComment(const Uuid& commentID, std::string_view undoName,
                                     const std::function<void()>& change);

  public:
    // Agent prompts (AppStoreAgentPrompts.cpp)
    // Open comments that an agent could be asked to address, and how to ask.
    struct CommentResolution {
        std::string label;
        std::string prompt;
    };
    // The folder an agent works in: the project's, or the one chosen for this document.
    std::optional<std::string> agentProjectRoot() const;
    // What an agent is told first about this canvas.
    std::string agentConnectionPrompt() const;
    // The open comments of the selected frame, or else of the whole canvas; none without any.
    std::optional<CommentResolution> commentResolution() const;
    // Stages the prompt for one open comment, or without an id for
    // commentResolution(), in the agent's composer and shows the agent panel.
    // False when there is nothing to resolve or no composer took it.
    bool draftCommentResolution(const std::optional<Uuid>& commentID);

  private:
    std::optional<CommentResolution> makeCommentResolution() const;
    static std::string commentResolutionPrompt(const std::vector<CanvasComment>& comments,
                                               std::string_view target);
    // Sets the item's args back and registers the opposite step under `name`.
    void restoreItemArgs(const Uuid& id, const StringMap& args, const std::string& name);

  public:
    // ---- Connecting a project by its paths, and disconnecting (AppStoreProjectConnection.cpp)

    // A project folder with, optionally, the Storybook host in it and how that host serves.
    struct ProjectConnectionRequest {
        // A folder inside the Git repository.
        std::filesystem::path root;
        // The Storybook host relative to `root` ("" for `root` itself); none:
        // the hosts below `root` are discovered and a sole one is taken.
        std::optional<std::string> storybookPath = std::nullopt;
        // Empty: the address the host's "storybook" script asks for.
        std::string storybookURL = {};
        // Empty: the command the host's package file gives. Either way it is
        // only recorded: nothing runs before the person confirms it here.
        std::vector<std::string> startCommand = {};
    };
    // A Storybook host found below a project folder.
    struct StorybookCandidate {
        // Relative to the folder searched, "/" trimmed at both ends; "" for the folder itself.
        std::string storybookPath;
        std::string storybookURL;
        // Empty when the host's package file has no "storybook" script.
        std::vector<std::string> startCommand;
    };
    struct ProjectConnectionOutcome {
        // The document's new connection; none when discovery found no host or
        // several, which are then the candidates.
        std::optional<WorkspaceConnection> connection = std::nullopt;
        std::vector<StorybookCandidate> candidates = {};
        // The address asked for, when another canvas's managed Storybook
        // serves there and the connection moved to a free loopback port.
        std::optional<std::string> relocatedFrom = std::nullopt;
    };
    // The Storybook hosts below `root`, in discovery order. Reads the file
    // system: call it away from the main thread.
    static std::vector<StorybookCandidate> storybookCandidates(const std::filesystem::path& root);
    // Connects the document as the request says: discovers the host when none
    // is named, moves the address off a port another canvas's Storybook
    // holds, moves the items of a reconnected host to its new address, then
    // stores the connection and starts making the Storybook ready. The
    // result arrives on a later turn; a failure changes nothing.
    void connectProject(ProjectConnectionRequest request,
                        std::function<void(Result<ProjectConnectionOutcome>)> done);
    // Whether the connection's start command may run on this computer: the
    // person confirmed it for its folder.
    static bool isStartCommandConfirmed(const WorkspaceConnection& connection);
    // Stops the Storybook this tab manages, waits for it to close, then
    // drops the document's connection (its items stay) and settles the
    // catalog. A failed stop, or a document or connection that changed
    // meanwhile, keeps the connection.
    void disconnectProject(std::function<void(Result<void>)> done);

  private:
    void connectDiscoveredProject(ProjectConnectionRequest request, Uuid documentID,
                                  std::function<void(Result<ProjectConnectionOutcome>)> done);
    void connectRelocatingIfTaken(ProjectConnectionRequest request, Uuid documentID,
                                  std::function<void(Result<ProjectConnectionOutcome>)> done);
    void storeProjectConnection(WorkspaceConnection connection, std::optional<std::string> relocatedFrom,
                                const Uuid& documentID,
                                const std::function<void(Result<ProjectConnectionOutcome>)>& done);

  public:
    // ---- Starting Storybook for an agent (AppStoreStorybookStart.cpp)

    // Brings the project's Storybook up the way the library does (the
    // bootstrap, which puts an unconfirmed start command to the person, takes
    // every current component as up to date and reloads the previews) and
    // tells whether the server now answers with its story index, or why not.
    // A command the person has not allowed on this computer fails with
    // WorkspaceError::unconfirmedStartCommand. A bootstrap already under way
    // is waited for first: its end would otherwise stand for this start.
    void startStorybookAndWait(std::function<void(Result<void>)> done);

  private:
    void runStorybookStart(std::function<void(Result<void>)> done);
    // What the bootstrap that just ended left the connection in.
    Result<void> storybookStartOutcome() const;

  public:
    // Connection recovery (AppStoreConnection.cpp)
    // The status label of a connection state, as panels and reports show it.
    static std::string_view previewHealthLabel(PreviewHealth health);
    // The one recovery the connection state calls for: a new address, the
    // project folder again, the connect instructions, or the bootstrap again.
    void recoverConnection();
    // Asks for the project folder again and reconnects to it.
    void presentReconnectPanel();
    // Asks a document without a project for its project folder and connects
    // to the one Storybook found there; a failure, or a folder with none or
    // several, is shown and changes nothing.
    void presentConnectPanel();
    // Rebuilds the document's connection from a folder the person chose; the
    // result arrives on a later turn. A failure keeps the old connection.
    void reconnectWorkspace(const std::filesystem::path& folder);
    // Asks for another Storybook address and moves the document to it.
    void presentStorybookAddressPanel();
    // Moves the document to `text` once that address serves a story index;
    // an address that is no http(s) URL with a host is refused unrequested.
    void changeStorybookAddress(const std::string& text);
    void presentConnectionDetails();
    void copyConnectionDetails();
    // The plain-text report of the connection, for the person or a coding agent.
    std::string connectionReport() const;
    // The connect instructions for a coding agent, naming this document.
    std::string agentConnectionCopyText() const;

  private:
    void didReconnect(const WorkspaceConnection& old, Result<WorkspaceConnection> connection);
    // Moves the selected page's stories and design pages served from `from` to `to`.
    void rewriteStoryBaseURLs(const std::string& from, const std::string& to);

  public:
    // Project revision and workspace recovery (AppStoreRevision.cpp)
    // Reads the project's branch and commit; `done` runs once the read is over.
    void updateWorkspaceRevision(std::function<void()> done);
    void scheduleWorkspaceRecovery();
    void restartFileWatcher();
    // The last revision read; none before the first read and after a change of project.
    const std::optional<WorkspaceRevision>& workspaceRevision() const { return m_workspaceRevision; }
    // What the project file watcher follows: the paths that existed when it last started.
    const std::vector<std::filesystem::path>& watchedProjectPaths() const {
        return m_fileWatcher.watchedPaths();
    }

  private:
    // Project revision and workspace recovery (AppStoreRevision.cpp)
    static constexpr std::chrono::milliseconds kWorkspaceRecoveryDelay{1200};
    static constexpr std::chrono::milliseconds kFileWatcherDebounce{400};
    void didReadWorkspaceRevision(long long probe, const std::string& repositoryRoot,
                                  std::optional<WorkspaceRevision> revision);
    // Whether recovery `generation` is still the one to run.
    bool isCurrentRecovery(long long generation) const;
    void repairWorkspace(long long generation);
    void reapplyRecoveredIndex(std::string_view indexBytes);
    void refreshAfterRecovery(long long generation, bool revisionChanged);
    void reloadAfterRecovery(long long generation, bool revisionChanged);

    // Catalog and bootstrap (AppStoreCatalog.cpp, AppStoreBootstrap.cpp)
    struct BootstrapRun;
    // A continuation of the run that goes on only while the store exists.
    template <typename T, typename Step> auto resumeRun(std::shared_ptr<BootstrapRun> run, Step step);
    void setCatalog(StoryCatalog catalog);
    void startStorySearchIndexBuild();
    void setCatalogMessage(std::string message);
    void setCatalogLoadPhase(CatalogLoadPhase phase);
    void setCatalogRecoveryAction(CatalogRecoveryAction action);
    // `code` is that of the failure the details tell of, when they tell of one.
    void setConnectionDetails(std::string details, std::string code = {});
    // Drops what belonged to the previous project and shows its cached catalog, if any.
    void forgetPreviousProject(bool hasAddress);
    // Empties the previews' recorded failures and their retries, but for the items `keeps` names.
    void forgetPreviewFailures(const std::function<bool(const Uuid&)>& keeps = {});
    void showBootstrapProblem(std::string message, CatalogRecoveryAction action, PreviewHealth health);
    bool isNewestRun(const BootstrapRun& run) const;
    // Ends a run; the phase goes back to idle unless a newer run owns it.
    void endRun(BootstrapRun& run);
    void didFetchStoryIndex(const std::shared_ptr<BootstrapRun>& run, Result<std::string> index);
    void finishWithIndex(const std::shared_ptr<BootstrapRun>& run, std::string_view indexBytes);
    void startStorybookRoad(const std::shared_ptr<BootstrapRun>& run);
    void launchStorybook(const std::shared_ptr<BootstrapRun>& run);
    void didBecomeReady(const std::shared_ptr<BootstrapRun>& run, Result<void> ready);
    void didFetchStartedIndex(const std::shared_ptr<BootstrapRun>& run, Result<std::string> index);
    void startFailed(BootstrapRun& run, const Error& error);
    // The start command is not confirmed on this computer: asks the person
    // once per run, and starts again when they allow it.
    void askToConfirmStart(const std::shared_ptr<BootstrapRun>& run, const Error& error);
    void didAnswerStartConfirmation(const std::shared_ptr<BootstrapRun>& run, const Error& error,
                                    bool allowed);

    // Story artboards (AppStoreArtboards.cpp)
    // The frame a story is inserted into: under the point, else the selected one.
    // Records an addition the model already committed as one step back to `before`.
    void registerAdditionUndo(const CanvasEditSnapshot& before, std::string_view name);
    std::optional<CanvasNode> storyInsertionTarget(std::optional<CanvasPoint> at) const;
    // Sends the target's page editor the story as a component; false when no
    // preview address can be made of the Storybook address.
    bool insertStory(const CanvasNode& target, const StoryRef& story, const std::string& address,
                     std::optional<CanvasPoint> at);
    std::optional<Uuid> addStoryArtboard(const StoryRef& story, const std::string& address,
                                         std::optional<CanvasPoint> at);
    // The undo name of deleting the item: design content or a plain frame.
    static std::string_view deletionUndoName(const CanvasNode& item);

    // Source navigation (AppStoreSources.cpp)
    void openStoryFile(std::optional<StoryRef> story, bool component);
    // The story of a story artboard of the page shown, in Storybook's interface.
    void openStoryArtboardInStorybook(const Uuid& id);
    void openStoryInStorybook(const std::string& baseURL, const std::string& storyID) const;
    void openAddress(const std::string& uri) const;

    // Canvas-view hooks (AppStoreHooks.cpp)
    void handlePropertyReview(const Uuid& itemID, const std::vector<std::string>& names);
    void handlePreviewStateChange(const Uuid& itemID, const std::optional<ArtboardPreviewFailure>& failure);
    void handleSelectionChange(const std::optional<Uuid>& id);
    // Design editor (AppStoreDesignEditor.cpp)
    void installDesignEditorHooks();
    // Keeps a copy for the selected item only, with this tab's undo state.
    void handleDesignEditorSnapshot(const Uuid& itemID, const DesignEditorSnapshot& snapshot);
    void handleDesignEditorError(const Uuid& itemID, const std::string& message);
    void handleLayerHover(const std::optional<Uuid>& itemID, const std::optional<std::string>& layerID);
    void handleCommentModeChange(bool on);
    void handleStoryControlMetadataChange(const Uuid& itemID);
    // Story controls (AppStoreStoryControls.cpp)
    void installStoryControlsHook();
    Result<void> editSelectedStoryMap(std::string_view undoName, StringMap values, bool globals);

    // Edit road (AppStoreUndo.cpp)
    bool acceptsEdits() const;
    // Registers `action` as one step, or as the opposite step while undoing or redoing.
    void registerHistoryUndo(std::string_view name, std::function<void(AppStore&)> action);
    void registerDesignHistory(const Uuid& itemID, DesignHistoryState state, DesignHistoryState inverse,
                               std::string_view name);
    void restoreCanvas(const CanvasEditSnapshot& snapshot, const std::string& name);
    void restoreDesign(const Uuid& itemID, const DesignHistoryState& state, const DesignHistoryState& inverse,
                       const std::string& name);
    // Whether the current page's frames are those `before` held for it.
    bool currentPageFramesMatch(const std::vector<CanvasNode>& before) const;
    void undoOrRedo(bool redo);
    // The selected page's items in the canvas selection, in page order.
    std::vector<CanvasNode> selectedCanvasNodes() const;
    // New copies of the items on the selected page, moved by `offset`, made
    // the selection; one step "Paste objects" when `registerUndo`.
    std::set<Uuid> pasteCanvasNodes(const std::vector<CanvasNode>& items, double offset, bool registerUndo);
    // `at`: where a dropped image lands, in canvas coordinates.
    void importImageOnWorker(std::function<Result<ImportedImage>()> import,
                             std::optional<CanvasPoint> at = std::nullopt);
    void placeImportedImage(const ImportedImage& image, std::optional<CanvasPoint> at);
    ViewportInsets sidePanelInsets() const;

    CanvasModel& m_model;
    CanvasViewClient& m_canvasView;
    MainQueue& m_queue;
    std::shared_ptr<WorkspaceService> m_workspaceService;
    ObserverList<Published> m_observers;

    std::function<std::unique_ptr<WorkspaceDocumentsClient>()> m_makeWorkspaceDocuments;
    std::unique_ptr<WorkspaceDocumentsClient> m_workspaceDocuments;
    // The tab's cloud document controller lives with its tab context
    // (MorvexDocumentContext::cloudDocuments): the store asks nothing of it.
    DesignEditorSession m_designEditorSession;
    DesignEditorSession::Subscription m_designEditorSessionSubscription;
    InspectorDraftSession m_inspectorDraftSession;
    std::unique_ptr<InspectorScrubSession> m_inspectorScrubSession;
    std::optional<CanvasEditSnapshot> m_inspectorScrubBefore;
    PreviewHealth m_previewHealth = PreviewHealth::disconnected;
    // The last answer about the connection was a failure; a check since has not answered.
    bool m_previewHealthLastFailed = false;
    std::optional<std::string> m_currentBranch;
    bool m_workspaceUpdating = false;
    std::map<Uuid, std::vector<std::string>> m_propertyReview;
    std::map<Uuid, ArtboardPreviewFailure> m_previewFailures;
    std::map<Uuid, RetryEntry> m_retrySchedule;
    long long m_revisionProbeGeneration = 0;
    std::optional<WorkspaceRevision> m_workspaceRevision;
    Timer m_workspaceRecovery;
    long long m_workspaceRecoveryGeneration = 0;
    std::string m_connectionDetails;
    std::string m_connectionDetailsCode;
    Timer m_healthMonitor;
    bool m_backgroundWorkStopped = false;
    // Removed with the store, so a closed tab hears no more activations.
    ObserverList<>::Subscription m_becomeActiveObserver;
    std::optional<std::string> m_loadingSource;
    std::unique_ptr<AgentConversationClient> m_agentConversation;
    std::function<void(const PreviewHelpAlert&)> m_presentPreviewHelp;
    std::function<void(const std::string&)> m_copyText;
    std::function<void(std::function<void(std::filesystem::path)>)> m_chooseProjectFolder;
    std::function<void(const std::string&, std::function<void(std::string)>)> m_askForStorybookAddress;
    std::function<void(const ConnectionDetailsAlert&)> m_presentConnectionDetails;
    std::function<void(const Error&)> m_presentError;
    std::function<void(const std::string&)> m_copyCanvasNodes;
    std::function<void(std::function<void(Result<std::optional<std::string>>)>)> m_readCanvasNodes;
    std::function<void(const std::string&)> m_openURI;
    std::function<void(const std::string&, const std::filesystem::path&, std::function<void(bool)>)>
        m_confirmStartCommand;
    // Questions about the start command that are on screen, unanswered.
    int m_startConfirmationsAsked = 0;
    std::function<void(const DesignPreviewSetupAlert&, std::function<void()>)> m_presentDesignPreviewSetup;
    std::function<void(const StoryReplacementAlert&, std::function<void(StoryReplacementAlert::Answer)>)>
        m_chooseReplacementStory;
    std::function<void(const std::string&, std::function<void(std::optional<std::filesystem::path>)>)>
        m_chooseHTMLExportLocation;
    std::unique_ptr<AgentTerminalSession> m_terminalSession = std::make_unique<AgentTerminalSession>();
    LibrarySidebarTab m_librarySidebarTab = LibrarySidebarTab::agent;
    bool m_sidebarCollapsed = false;
    bool m_inspectorCollapsed = false;
    // Replaced whole, never changed in place, so a worker reads a snapshot
    // of it without copying.
    std::shared_ptr<const StoryCatalog> m_catalog = std::make_shared<const StoryCatalog>();
    std::uint64_t m_catalogRevision = 0;
    // Moves on with every catalog set, equal or not: a search index made
    // from an older one is not kept.
    std::uint64_t m_catalogGeneration = 0;
    // For m_catalogRevision; made again for every new catalog.
    mutable std::unique_ptr<StoryCatalogFilter> m_catalogFilter;
    mutable std::uint64_t m_catalogFilterRevision = 0;
    // Of m_catalog; dropped whenever it is replaced.
    std::shared_ptr<const StorySearchIndex> m_storySearchIndex;
    struct StorySearchIndexBuild;
    // The worker's making of the index for m_catalogGeneration, while it runs.
    std::shared_ptr<StorySearchIndexBuild> m_storySearchIndexBuild;
    std::string m_catalogMessage{kInitialCatalogMessage};
    CatalogLoadPhase m_catalogLoadPhase = CatalogLoadPhase::idle;
    CatalogRecoveryAction m_catalogRecoveryAction = CatalogRecoveryAction::none;
    std::optional<Uuid> m_selectedItemID;
    std::set<Uuid> m_publishedCanvasSelection;
    std::optional<CanvasSize> m_publishedCanvasViewport;
    std::string m_searchText;
    bool m_isCommandBarPresented = false;
    CanvasTool m_activeTool = CanvasTool::select;
    std::set<std::string> m_includedTags;
    std::set<std::string> m_excludedTags;
    long long m_revision = 0;
    std::set<std::string> m_staleComponentIDs;
    std::set<std::string> m_orphanedStoryIDs;
    std::set<Uuid> m_staleDesignPageIDs;
    bool m_catalogIsStale = false;
    std::function<void()> m_previousOnChange;
    std::optional<std::string> m_lastCatalogSourceKey;
    // The inferred Storybook address with the model revision it was counted
    // at: every panel asks for it after each change, and counting walks the page.
    mutable std::optional<std::pair<std::uint64_t, std::optional<std::string>>> m_inferredStorybookURL;
    // The comment resolution with the model revision and selection it was
    // made for: the agent's composer asks at each change of its draft, and
    // making it walks every comment and writes them all into the prompt.
    struct CommentResolutionMemo {
        std::uint64_t revision = 0;
        std::optional<Uuid> selectedItemID;
        std::optional<CommentResolution> resolution;
    };
    mutable std::optional<CommentResolutionMemo> m_commentResolution;
    long long m_bootstrapGeneration = 0;
    // Component freshness (AppStoreFreshness.cpp)
    FreshnessBaselines m_freshnessBaselines;
    std::optional<std::string> m_lastCatalogIndexFingerprint;
    // The digest of index bytes the health check read, with their catalog's
    // fingerprint: while that is the catalog shown, the same bytes are not read again.
    std::optional<std::pair<std::string, std::string>> m_healthIndexDigest;
    std::optional<std::string> m_lastFreshnessStorageKey;
    // The storage key and baselines last handed to the worker to write.
    std::optional<std::pair<std::string, FreshnessBaselines>> m_persistedFreshness;
    bool m_freshnessRecomputing = false;
    bool m_freshnessRecomputeAgain = false;
    // Who waits for the recompute under way, and for the one after it.
    std::vector<std::function<void()>> m_freshnessWaiters;
    std::vector<std::function<void()>> m_nextFreshnessWaiters;
    // Finishes its writes as the store goes.
    FreshnessWorker m_freshnessWorker{m_queue};
    // Stops with the store.
    WorkspaceFileWatcher m_fileWatcher{m_queue, kFileWatcherDebounce};
    UndoManager m_history;
    long long m_historyRevision = 0;
    Uuid m_historyDocumentID;
    // How many editCanvas calls are running, one inside another.
    int m_editDepth = 0;
};

} // namespace morvex
