#pragma once

#include "app/TabStrip.h"
#include "document/DocumentSession.h"
#include "document/DocumentSessionStore.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <giomm/menumodel.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Gtk {
class Application;
class Window;
} // namespace Gtk

namespace morvex {

class CanvasPNGExporter;
class WorkspaceWebCapture;
class GioMemoryPressureFeed;
class MorvexUpdater;
class MemoryPressureMonitor;

class AppStore;
class CanvasModel;
class DocumentWindow;
struct CloudDocumentRow;
struct WorkspaceEnvelope;
class MorvexDocumentContext;

// The one owner of every open tab, the tab session and the start-up and
// shutdown roads. Tabs live in `contexts`, in tab order; the tabs sharing a
// group id are one window, and each group shows one of them at a time. The
// windows follow that state: `arrangeWindows()` makes one DocumentWindow per
// group with a tab in front, moves tab pages between them, and closes windows
// whose group is gone. Main thread only.
class AppMcpHost;
class McpServer;

class AppDelegate {
  public:
    using Context = std::shared_ptr<MorvexDocumentContext>;
    using Contexts = std::vector<Context>;

    static constexpr std::chrono::milliseconds kSessionCheckpointDelay{200};
    static constexpr std::chrono::milliseconds kPreviewServerMonitorInterval{5000};

    // The MCP endpoint listens on `mcpPort` of the loopback interface (0: any free port).
    AppDelegate(Gtk::Application& application, MainQueue& queue, Glib::RefPtr<Gio::MenuModel> menuBar,
                std::uint16_t mcpPort = 7357);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- Lifecycle (AppDelegate.cpp, AppDelegateSession.cpp)

    // Shows the first window and, on the next turn of the main loop, restores
    // the tab session. Once.
    void applicationDidFinishLaunching();
    // Restores the tab session, else opens the most recent document, else the
    // welcome canvas; from then on the session is written.
    void finishLaunchDocumentSetup();
    // Writes every document that has a file and the tab session, then ends the
    // application; a session that cannot be written is shown and the quit cancelled.
    void requestQuit();
    // Another launch asked for the application: bring a document window back.
    void reopen();
    // The person asks whether a release is out: the answer comes in a window
    // that points at the release page (AppDelegateUpdates.cpp).
    void checkForUpdates();
    MorvexUpdater& updater() { return *m_updater; }
    bool hasLaunched() const { return m_hasLaunched; }
    bool sessionReady() const { return m_sessionReady; }
    bool isTerminating() const { return m_isTerminating; }

    // Writes the session now and waits for the write.
    Result<void> persistSession();
    // Writes the session on a worker, its content taken now; a failure is
    // written to the console only.
    void checkpointSession();
    // Writes the session once, a short moment after the last of a burst of changes.
    void scheduleSessionCheckpoint();
    void syncDocumentEditedFlag();
    const DocumentSessionStore& sessionStore() const { return m_sessionStore; }

    // ---- Tabs and windows (AppDelegateTabs.cpp)

    const Contexts& contexts() const { return m_contexts; }
    // The menu bar every document window shows.
    const Glib::RefPtr<Gio::MenuModel>& menuBar() const { return m_menuBar; }
    const Context& primary() const { return m_primary; }
    const Context& activeContext() const { return m_activeContext; }
    // The document tab that requests of the MCP endpoint without a session act
    // on: the first tab, then the document tab shown or focused last. Never a
    // Home tab, and possibly one that has closed since.
    Context endpointContext() const { return m_endpointContext.lock(); }
    McpServer& mcpServer() const { return *m_mcpServer; }
    Context context(const Uuid& tabID) const;
    // The tab in front of the document window in front, if any.
    Context documentWindowContext() const;
    Gtk::Window* documentWindow() const;
    // The windows on screen, one per tab group with a tab in front.
    std::vector<DocumentWindow*> windows() const;
    // Whether the tab is the one its window shows.
    bool isShown(const MorvexDocumentContext& context) const;
    // The document tabs of the window holding the store's tab, in tab order.
    Contexts tabs(const AppStore& store) const;

    Context makeContext();
    void showWindow(const Context& context, bool inNewWindow);
    void activateTab(const Context& context);
    void selectTab(const Uuid& tabID);
    void closeTab(const Uuid& tabID);
    // Asks the tab's save prompt first.
    void requestClose(const Context& context);
    // Removes the tab for good, showing another of its window in its place.
    void close(Context context, bool closeWindow);
    void showHome(const AppStore& store);
    Context homeContext(const Context& context);
    void detachTab(const Uuid& tabID);
    void moveTab(const Uuid& tabID, const Uuid& beforeTabID);
    void mergeDocumentWindows();
    void cycleWindows();
    void syncWindowMetadata(const Context& context);
    // A new untitled canvas in the front window, or in a window of its own.
    void newTab(bool inNewWindow);
    // The next or previous tab of the active tab's window, wrapping.
    void selectNeighbourTab(int step);

    // Raised after every change of the tabs shown, so menus and strips redraw.
    long long revision() const { return m_revision; }
    [[nodiscard]] ObserverList<>::Subscription observeRevision(std::function<void()> observer) {
        return m_revisionObservers.add(std::move(observer));
    }

    // ---- Opening and saving (AppDelegateOpening.cpp)

    // The open panel; every chosen file opens in a tab.
    void openDocument();
    // Activates a tab that shows the file, else opens it in a new tab.
    void openDocumentInTab(const std::filesystem::path& url);
    // Reads the file into the tab, which shows its progress meanwhile; on
    // failure the file leaves the recent list, the error is shown and the tab
    // (unless primary) closes. Closing the tab stops the opening quietly.
    void openDocument(const std::filesystem::path& url, const Context& context);
    // Files and links the desktop hands over: sign-in replies, workspace
    // links, then files.
    void open(const std::vector<std::string>& uris);
    bool openedDocumentFromSystem() const { return m_openedDocumentFromSystem; }
    // "Save": the active tab by its document's road.
    void save();
    // "Save a Copy…".
    void saveDocumentAs();
    void saveLocally(const AppStore& store);
    // A cloud file chosen in the cloud sheet: an open clean tab of it at that
    // revision comes forward, else it opens in a new tab. Nothing while signed out.
    void openCloudDocument(const CloudDocumentRow& row);
    // A document fetched from a workspace: its open tab comes forward, else
    // its images are fetched and it opens in a new tab; `done` gets the failure.
    void openWorkspaceDocument(const WorkspaceEnvelope& envelope, const Uuid& id, const std::string& origin,
                               std::function<void(Result<void>)> done);

  private:
    // Fetches a workspace document named by a link and opens it; failures are shown.
    void openWorkspaceLink(const std::string& origin, const Uuid& id);
    // Links the model to its cloud file, as saved when `clean`.
    static void linkCloudDocument(CanvasModel& model, CloudReference reference, bool clean);
    // The document, with a new id when another tab than `tab` already shows that id.
    MorvexDocument withUniqueIdentity(MorvexDocument document, const Context& tab) const;
    // ---- Lifecycle
    void configure(const Context& context);
    // Gives the tab's Home view the application's roads for opening and starting files.
    void configureHome(const Context& context);
    // openWorkspaceDocument for views that may outlive the delegate: once it
    // is gone, `done` is told the application is closing.
    std::function<void(const WorkspaceEnvelope&, const Uuid&, const std::string&,
                       std::function<void(Result<void>)>)>
    workspaceDocumentOpener() const;
    void windowActivityChanged(DocumentWindow& window);
    void mainWindowDidBecomeKey(DocumentWindow& window);
    void terminate();
    // Refreshes the preview servers while the application is active, then waits
    // and looks again, until termination.
    void runPreviewServerMonitor();
    // Lets the endpoint's tool calls through once no tab is reading the
    // file it was given at launch; until then they wait.
    void startEndpointOnceOpened();
    // Whether the tab is still open; callbacks that outlive a tab ask first.
    bool isOpen(const MorvexDocumentContext& context) const;

    // ---- Session
    void restoreSession(const DocumentSession& session);
    // Reads a clean restored tab's file on a worker; the saved page and links
    // come back once it is in, the session's copy when it cannot be opened.
    void openRestoredFile(const Context& tab, const DocumentSession::Tab& saved);
    // What a restored tab takes from the session once its content is in.
    void settleRestoredTab(MorvexDocumentContext& tab, const DocumentSession::Tab& saved);
    void writeDesignPages(MorvexDocumentContext& tab);
    DocumentSession captureSession() const;
    void showUnreadableSession(const Error& error);
    void showWelcomeInBlankPrimary();
    // Brings back, each in a tab of its own, the edits of documents that a
    // killed run journalled but no restored tab took up: tabs made after the
    // session's last checkpoint, files it never listed.
    void restoreLeftJournals();

    // ---- Windows
    // Makes the windows match the groups and the tab in front of each; the
    // window of `front` comes to the front.
    void arrangeWindows(const Context& front = nullptr);
    DocumentWindow& makeWindow(const Uuid& groupID);
    void updateTabStrip(DocumentWindow& window);
    TabStripActions tabStripActions();
    DocumentWindow* windowOf(const Uuid& groupID) const;
    void orderOut(const MorvexDocumentContext& context);
    void bumpRevision();
    // Points the MCP endpoint at a document tab; Home tabs never become its document.
    void repointEndpoint(const Context& context);
    Context contextOf(const AppStore& store) const;
    Contexts groupTabs(const Uuid& groupID) const;

    Gtk::Application& m_application;
    MainQueue& m_queue;
    Glib::RefPtr<Gio::MenuModel> m_menuBar;
    // Held by callbacks that may outlive the delegate, which then do nothing.
    std::shared_ptr<AppDelegate*> m_lifetime;

    // Every tab's canvas shrinks its stills and live views under the same pressure.
    std::unique_ptr<MemoryPressureMonitor> m_memoryPressure;
    std::unique_ptr<GioMemoryPressureFeed> m_memoryPressureFeed;
    Context m_primary;
    Contexts m_contexts;
    Context m_activeContext;
    std::weak_ptr<MorvexDocumentContext> m_endpointContext;
    std::unique_ptr<AppMcpHost> m_mcpHost;
    std::unique_ptr<McpServer> m_mcpServer;
    std::unique_ptr<MorvexUpdater> m_updater;
    // Renders items for agents' screenshots and exports, in the active window.
    std::shared_ptr<CanvasPNGExporter> m_pngExporter;
    // Renders canvases published as web links, for agents and the share menu alike.
    std::shared_ptr<WorkspaceWebCapture> m_webShareCapture;
    // Moves an unreadable session file aside before the first write replaces it.
    Result<void> setAsideUnreadableSession();
    DocumentSessionStore m_sessionStore;
    Timer m_sessionSaveTask;
    Timer m_previewServerMonitor;
    bool m_hasLaunched = false;
    bool m_endpointWaitsForOpenings = false;
    bool m_openedDocumentFromSystem = false;
    bool m_sessionReady = false;
    bool m_isTerminating = false;
    // A quit waits for its documents' writes on their workers.
    bool m_quitWaitsForSaves = false;
    // The session is written and the application ends, once the quit's writes answered.
    void finishQuit();
    // The session file could not be read at launch: it is moved aside before
    // the first write, so neither it nor this run's untitled documents are lost.
    bool m_sessionFileUnreadable = false;
    bool m_applicationActive = false;

    // Tab group id → the tab in front of that group's window.
    std::map<Uuid, Uuid> m_frontTabs;
    std::vector<std::unique_ptr<DocumentWindow>> m_windows;
    // Tabs that have been given a window; a tab keeps its place until it closes.
    std::set<Uuid> m_placedTabs;
    // While the session is restored the windows are arranged once, at the end.
    bool m_arrangingDeferred = false;
    // What each tab's strip entry and window title last showed, by tab id.
    struct TabMetadata {
        std::string title;
        std::string path;
        bool edited = false;
        bool workspace = false;
        bool opening = false;
        friend bool operator==(const TabMetadata&, const TabMetadata&) = default;
    };
    std::map<Uuid, TabMetadata> m_metadata;
    // Restored tabs whose files are still being read, as the session listed
    // them. The tab is held weakly: one gone without an answer leaves its
    // entry, and a later tab at the same address must not take it up.
    struct RestoringTab {
        std::weak_ptr<MorvexDocumentContext> tab;
        DocumentSession::Tab saved;
    };
    std::map<const MorvexDocumentContext*, RestoringTab> m_restoringTabs;
    long long m_revision = 0;
    ObserverList<> m_revisionObservers;
};

} // namespace morvex
