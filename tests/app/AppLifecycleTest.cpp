/*
 * Starts the application inside the test process, under a temporary home, and checks which tabs,
 * windows and file contents survive a quit, a failed write or a kill. A typical test puts files on
 * disk, starts a RunningApp, waits for it, acts through its delegate, then looks at the disk or at
 * a second run. State crosses from one run to the next on disk: the board file, the tab session
 * and the edit journals. Runs that must end as a kill happen in child processes, and HeldPipe
 * keeps a file read pending so that a test can act in the middle of it.
 */
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentSessionStore.h"
#include "document/FrameAssets.h"
#include "document/RecentDocuments.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <optional>
#include <sys/wait.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Context = AppDelegate::Context;

// The title also ends the address, so one string identifies the item. Items are 480 wide, so the
// default at 80 ends at 560; callers that add more use 800 and 1520, which leaves 240 between
// neighbours and no overlap.
CanvasNode webItem(const std::string& title, double x = 80) {
    return CanvasNode::make(title, x, 600, 480, 320, WebPageContent{"https://example.com/" + title});
}

// A shown tab of a session, holding one web page item named `title`.
DocumentSession::Tab sessionTab(const std::string& title) {
    // No file, group or selected page is set here; a caller that needs one fills it in on the
    // returned copy. Document and tab get separate random identities, so neither can be mistaken
    // for the other in a comparison.
    DocumentSession::Tab saved;
    saved.document.id = Uuid::random();
    saved.document.title = title;
    saved.document.pages = {CanvasPage::initial()};
    saved.document.items = {webItem(title)};
    saved.isVisible = true;
    saved.tabID = Uuid::random();
    return saved;
}

// A run killed right after it made a canvas and changed a file, before its
// tab session was first written: only the edit journals know.
const ChildRole kRunKilledBeforeItsSession("run-killed-before-its-session", [] {
    // The models are made with new and never deleted, so no destructor gets a chance to tidy up or
    // write anything before the process ends.
    ManualMainQueue queue;
    auto* sketch = new CanvasModel(queue);
    // The journal is turned on before the first edit, because it is all that this run leaves
    // behind of the untitled canvas.
    sketch->keepEditJournal();
    sketch->add(webItem("Sketched"), false);
    auto* file = new CanvasModel(queue);
    file->keepEditJournal();
    // runEndedChild passes the fixture's board path in this variable. The codes 2 and 3 in these
    // roles tell a failed open from a failed session save; runEndedChild accepts only 0.
    if (!file->open(std::getenv("MORVEX_BOARD"))) return 2;
    file->add(webItem("Added", 800), false);
    // _Exit skips destructors and exit handlers, as a kill would, yet gives a normal exit status,
    // so the parent can tell this planned end from a crash.
    std::_Exit(0);
});

// A run killed after its tab session listed the file it had open, and after
// one more edit of it that only the file's edit journal knows.
const ChildRole kRunKilledAfterItsSession("run-killed-after-its-session", [] {
    ManualMainQueue queue;
    auto* board = new CanvasModel(queue);
    board->keepEditJournal();
    if (!board->open(std::getenv("MORVEX_BOARD"))) return 2;
    DocumentSession session;
    DocumentSession::Tab tab;
    // The snapshot is taken before the last edit, so the saved session holds the board as it was
    // opened. Adding the item any earlier would put it in the session too, and the test would no
    // longer show that the journal brings it back.
    tab.document = board->sessionDocument();
    tab.fileURL = board->fileURL();
    tab.isVisible = true;
    session.tabs.push_back(std::move(tab));
    if (!DocumentSessionStore().save(session)) return 3;
    board->add(webItem("Added", 800), false);
    std::_Exit(0);
});

// Gives each test a temporary home and a board path inside it. The board itself is not created: a
// test writes it, or puts a pipe there, before it starts the application.
class AppLifecycleTest : public testing::Test {
  protected:
    // While a test runs, a GLib or GTK critical message aborts the process instead of just being
    // logged. The call replaces the whole mask and returns the old one, which TearDown puts back
    // for the tests that follow.
    void SetUp() override { m_previousFatal = g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL); }
    void TearDown() override { g_log_set_always_fatal(m_previousFatal); }

    // The path is asked of the store, so the tests look at the same file that the application
    // writes.
    fs::path sessionFile() const { return DocumentSessionStore().url(); }

    // Runs `role` on the board in a child process, which ends as a kill would end it.
    void runEndedChild(const std::string& role) {
        // Returns only after the child has ended, so its files are complete before the caller
        // starts an application on them. A failed ASSERT leaves just this helper; callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        pid_t child = startChild(role, {"MORVEX_BOARD=" + board.string()});
        ASSERT_GT(child, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // WEXITSTATUS means something only for a normal exit, so WIFEXITED comes first; a child
        // ended by a signal fails here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Must stay above `board`: members are initialised in the order they are declared, and the
    // board's path is built from this home's root.
    TempHome home;
    fs::path board = home.root() / "Designs" / "Board.morvex";

  private:
    GLogLevelFlags m_previousFatal{};
};

TEST_F(AppLifecycleTest, AFileHandedOverTakesTheBlankFirstWindowAndItsTabsComeBackAfterARestart) {
    writeDocument(board, "Board", {"Hero"});
    Uuid untitledDocument;
    {
        // The inner scope ends the first application before the second one starts; both use the
        // same home.
        RunningApp running({board});
        ASSERT_TRUE(running.waitUntilReady());
        auto& app = running.delegate();
        // One context, not two: the file went into the blank first tab instead of opening beside
        // it.
        ASSERT_EQ(app.contexts().size(), 1u);
        auto boardTab = app.contexts()[0];
        EXPECT_EQ(boardTab, app.primary());
        EXPECT_EQ(boardTab->model().fileURL(), board);
        EXPECT_EQ(boardTab->displayName(), "Board.morvex");
        EXPECT_EQ(RecentDocuments::shared().mostRecent(), board);

        ASSERT_TRUE(boardTab->model().add(webItem("Footer", 800), false));
        running.command("save");
        // The explicit save has put Footer on disk and left the tab clean, so an item that reaches
        // the file later can only have come from the quit.
        EXPECT_EQ(itemTitles(readDocument(board).items), (std::vector<std::string>{"Hero", "Footer"}));
        EXPECT_FALSE(boardTab->model().isDirty());

        running.command("new-tab");
        auto sketch = app.activeContext();
        ASSERT_NE(sketch, boardTab);
        EXPECT_EQ(sketch->tabGroupID(), boardTab->tabGroupID());
        // The welcome pages make way for the person's own work.
        sketch->model().clear();
        ASSERT_TRUE(sketch->model().add(webItem("Sketch"), false));
        // Written at quit, not by a save: a file document is written then too.
        ASSERT_TRUE(boardTab->model().add(webItem("Unsaved note", 1520), false));
        // Kept outside the scope because the second run has to bring back this same document, not
        // a new one with equal content.
        untitledDocument = sketch->model().documentID();

        ASSERT_EQ(app.windows().size(), 1u);
        // The sketch is the active tab, so the window carries its name; the bullet goes with its
        // unsaved work.
        EXPECT_EQ(app.windows()[0]->get_title(), "• Untitled Canvas");
        saveScreenshot(*app.windows()[0], "lifecycle-before-quit.png");
        ASSERT_TRUE(running.quit());
    }
    EXPECT_EQ(itemTitles(readDocument(board).items),
              (std::vector<std::string>{"Hero", "Footer", "Unsaved note"}));

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_EQ(app.contexts().size(), 2u);
    const auto& boardTab = app.contexts()[0];
    const auto& sketch = app.contexts()[1];
    EXPECT_EQ(boardTab->model().fileURL(), board);
    EXPECT_EQ(itemTitles(boardTab->model().allItems()),
              (std::vector<std::string>{"Hero", "Footer", "Unsaved note"}));
    // The quit wrote the board to its file, so that tab returns clean. The sketch has no file to
    // be written to: its content comes back from the session and still counts as unsaved.
    EXPECT_FALSE(boardTab->model().isDirty());
    EXPECT_FALSE(sketch->model().fileURL());
    EXPECT_EQ(sketch->model().documentID(), untitledDocument);
    EXPECT_EQ(itemTitles(sketch->model().allItems()), (std::vector<std::string>{"Sketch"}));
    EXPECT_TRUE(sketch->model().isDirty());
    EXPECT_EQ(sketch->tabGroupID(), boardTab->tabGroupID());
    EXPECT_EQ(app.activeContext(), sketch);
    EXPECT_TRUE(app.isShown(*sketch));
    EXPECT_FALSE(app.isShown(*boardTab));
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(boardTab->window(), app.windows()[0]) << "a tab waiting behind another is still in its window";
    EXPECT_EQ(sketch->window(), app.windows()[0]);
    saveScreenshot(*app.windows()[0], "lifecycle-after-restart.png");
}

TEST_F(AppLifecycleTest, WithoutASessionTheMostRecentDocumentOpens) {
    writeDocument(board, "Board", {"Hero"});
    // The shared list is reached through a static accessor and can outlive a test, so it is read
    // again under this test's home before the board is noted.
    RecentDocuments::shared().reload();
    RecentDocuments::shared().note(board);

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_EQ(app.contexts().size(), 1u);
    EXPECT_EQ(app.primary()->model().fileURL(), board);
    // The session is written in the background; without this wait the check for the file would
    // race with the write.
    app.sessionStore().waitForBackgroundWrites();
    EXPECT_TRUE(fs::exists(sessionFile())) << "the first checkpoint follows the launch";
}

TEST_F(AppLifecycleTest, AQuitIsCancelledAndExplainedWhenTheSessionCannotBeWritten) {
    writeDocument(board, "Board", {"Hero"});
    RunningApp running({board});
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_TRUE(app.primary()->model().add(webItem("Footer", 800), false));
    // A folder where the file belongs: nothing can replace it.
    fs::remove(sessionFile());
    // create_directories cannot pass through a regular file, so the session file is removed first.
    // The inner folder keeps the outer one from being empty, so it cannot be replaced as an empty
    // folder could.
    fs::create_directories(sessionFile() / "blocked");

    running.command("quit");
    auto* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    // The cancelled quit must leave the application usable: its tab and window stay, and the same
    // run can quit later.
    EXPECT_FALSE(app.isTerminating());
    EXPECT_EQ(app.contexts().size(), 1u);
    EXPECT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(itemTitles(readDocument(board).items), (std::vector<std::string>{"Hero", "Footer"}))
        << "documents with a file are written before the session";
    ASSERT_TRUE(answerAlert(*alert, "OK"));

    // The folder has content, so it takes remove_all. With the obstacle gone, the second quit
    // shows that the cancelled one left nothing behind that blocks another try.
    fs::remove_all(sessionFile());
    EXPECT_TRUE(running.quit());
    EXPECT_TRUE(fs::is_regular_file(sessionFile()));
}

TEST_F(AppLifecycleTest, AQuitChecksItsFilesOffTheMainThreadAndNeverWritesOverAChangedOne) {
    writeDocument(board, "Board", {"Hero"});
    RunningApp running({board});
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_TRUE(app.primary()->model().add(webItem("Footer", 800), false));
    // Someone else replaces the file; its bytes come only when the test says so.
    auto theirs = *encodeMorvexDocument(
        readDocument(writeDocument(board.parent_path() / "Theirs.morvex", "Theirs", {"Theirs"})),
        DocumentLayout::pretty);
    // The pipe takes over the board's own path, so the regular file has to go first. Their bytes
    // were encoded beforehand, from a document written under another name.
    fs::remove(board);
    // Held in an optional so that the test can end the pipe with reset() before it reads the board
    // itself.
    std::optional<HeldPipe> file(std::in_place, board, theirs, kUiDeadline);

    app.requestQuit();
    bool turned = false;
    // The idle callback runs only if the main loop turns while the file is still held. If the quit
    // read the pipe on the main thread, it would block there instead.
    Glib::signal_idle().connect_once([&] { turned = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return turned; }));
    EXPECT_FALSE(app.isTerminating()) << "the quit waits for its files' answers";
    file->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return app.isTerminating(); }));
    EXPECT_FALSE(file->readBeforeRelease()) << "the quit read the file on the main thread";
    file.reset();
    EXPECT_EQ(itemTitles(readDocument(board).items), std::vector<std::string>{"Theirs"})
        << "a file changed by someone else is never written over";
    // Two checks: the outer one says the read succeeded, the inner one that there was a session to
    // read.
    auto session = DocumentSessionStore().read();
    ASSERT_TRUE(session && *session);
    ASSERT_EQ((*session)->tabs.size(), 1u);
    EXPECT_EQ(itemTitles((*session)->tabs[0].document.items), (std::vector<std::string>{"Hero", "Footer"}))
        << "the session carries the work the file could not take";
}

TEST_F(AppLifecycleTest, AnUnreadableSessionIsKeptAsideAndThisRunsUntitledWorkSurvives) {
    fs::create_directories(sessionFile().parent_path());
    // Well-formed JSON with a number where the document belongs, so it is the decoding of the
    // session that fails, not the parsing.
    const std::string damaged = "{\"tabs\": [{\"document\": 7}], \"capturedAt\": 1}";
    ASSERT_TRUE(writeFileAtomically(sessionFile(), damaged));
    {
        RunningApp running;
        // The alert is awaited and answered before the wait for readiness, because it comes up
        // during the launch.
        auto* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(std::string(alert->property_text().get_value()).find("tab session"), std::string::npos);
        ASSERT_TRUE(answerAlert(*alert, "OK"));
        ASSERT_TRUE(running.waitUntilReady());
        auto& app = running.delegate();
        // Being unreadable is not enough to have the file replaced: its bytes stay in place until
        // this run has a session of its own to write. The quit below causes that, and the old
        // bytes are then found under the other name.
        EXPECT_EQ(readFile(sessionFile()).value_or(""), damaged) << "nothing is written before it is needed";
        app.primary()->model().clear();
        ASSERT_TRUE(app.primary()->model().add(webItem("Rescued"), false));
        ASSERT_TRUE(running.quit());
    }
    EXPECT_EQ(readFile(sessionFile().parent_path() / "DocumentSession.unreadable.json").value_or(""),
              damaged);

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    // The quit left a readable session in place of the damaged one, so the same warning must not
    // come up twice.
    EXPECT_EQ(visibleAlert(), nullptr);
    auto& app = running.delegate();
    ASSERT_EQ(app.contexts().size(), 1u);
    EXPECT_EQ(itemTitles(app.primary()->model().allItems()), (std::vector<std::string>{"Rescued"}));
    EXPECT_TRUE(app.primary()->model().isDirty());
}

TEST_F(AppLifecycleTest, EachSavedWindowComesBackShowingTheTabItShowed) {
    const Uuid left = Uuid::random(), right = Uuid::random();
    auto tab = [](const std::string& title, Uuid group, bool visible) {
        DocumentSession::Tab saved = sessionTab(title);
        saved.groupID = group;
        saved.isVisible = visible;
        return saved;
    };
    DocumentSession session;
    // Two groups make two windows: One waits behind Two on the left, and Three is alone on the
    // right. The visible flag, not the order, decides which tab a window shows, so Two must be in
    // front although One comes first.
    session.tabs = {tab("One", left, false), tab("Two", left, true), tab("Three", right, true)};
    // Cleared before the save to stand for a tab saved without an identity. The active tab is
    // therefore taken from the third entry, which still has one.
    session.tabs[1].tabID.reset();
    session.activeTabID = session.tabs[2].tabID;
    ASSERT_TRUE(DocumentSessionStore().save(session));

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_EQ(app.contexts().size(), 3u);
    Context one = app.contexts()[0], two = app.contexts()[1], three = app.contexts()[2];
    EXPECT_EQ(one, app.primary()) << "the blank first tab takes the first saved tab";
    EXPECT_EQ(one->tabID(), *session.tabs[0].tabID);
    EXPECT_NE(two->tabID(), Uuid()) << "a tab saved without an identity gets a new one";
    EXPECT_EQ(app.windows().size(), 2u);
    EXPECT_TRUE(app.isShown(*two));
    EXPECT_TRUE(app.isShown(*three));
    EXPECT_FALSE(app.isShown(*one));
    EXPECT_EQ(app.activeContext(), three);
    EXPECT_NE(two->window(), three->window());

    // Only the left window changes: One replaces Two there, while Three stays shown on the right
    // and no window is added.
    app.selectTab(one->tabID());
    EXPECT_EQ(one->tabGroupID(), left) << "a tab waiting behind another comes forward in its own window";
    EXPECT_EQ(one->window(), two->window());
    EXPECT_TRUE(app.isShown(*one));
    EXPECT_TRUE(app.isShown(*three));
    EXPECT_EQ(app.windows().size(), 2u);
}

TEST_F(AppLifecycleTest, ASessionWithoutTabsOpensOnHome) {
    DocumentSession empty;
    // An empty list, which is not the same as leaving homeGroups unset.
    empty.homeGroups = std::vector<Uuid>{};
    ASSERT_TRUE(DocumentSessionStore().save(empty));

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_EQ(app.contexts().size(), 1u);
    EXPECT_TRUE(app.primary()->isHome());
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.windows()[0]->get_title(), "Home");
    app.sessionStore().waitForBackgroundWrites();
    auto session = DocumentSessionStore().read();
    ASSERT_TRUE(session && *session);
    EXPECT_TRUE((*session)->tabs.empty());
    // Home is recorded through its tab group, not as a tab, so the tab list stays empty and no
    // active tab is named.
    EXPECT_EQ((*session)->homeGroups, std::vector<Uuid>{app.primary()->tabGroupID()});
    EXPECT_FALSE((*session)->activeTabID);
}

TEST_F(AppLifecycleTest, WorkTheSessionNeverHeardOfComesBackFromItsJournalsInTabsOfItsOwn) {
    writeDocument(board, "Board", {"Hero"});
    ASSERT_NO_FATAL_FAILURE(runEndedChild("run-killed-before-its-session"));

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    // Finds a tab by an item it holds, so the test does not depend on the order in which the
    // journals are brought back. The return type is spelled out because the two returns, a Context
    // and nullptr, would not deduce to one type.
    auto tabWith = [&](const std::string& title) -> Context {
        for (const auto& tab : app.contexts())
            for (const auto& item : tab->model().allItems())
                if (item.title == title) return tab;
        return nullptr;
    };
    auto sketch = tabWith("Sketched");
    ASSERT_NE(sketch, nullptr);
    EXPECT_TRUE(sketch->model().isDirty());
    EXPECT_FALSE(sketch->model().fileURL());
    auto file = tabWith("Added");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->model().fileURL(), board);
    EXPECT_TRUE(file->model().fileSync().acceptsEdits());
    // The recovered edit starts out unsaved and is written while the main loop runs, so the file
    // is compared only after the tab turns clean.
    ASSERT_TRUE(runMainLoopUntil([&] { return !file->model().isDirty(); })) << "the file gets its edit back";
    EXPECT_EQ(itemTitles(readDocument(board).items), (std::vector<std::string>{"Hero", "Added"}));
}

TEST_F(AppLifecycleTest, AFileThatCouldNotBeWrittenAtQuitComesBackAsTheTabsOwnAndTakesEdits) {
    // The file carries the image its frame shows: without the image in the store, no save can write it.
    auto image = FrameAssetHandler::store("PNG bytes", "png");
    ASSERT_TRUE(image);
    writeDocument(board, "Board", {"Hero"});
    auto document = readDocument(board);
    document.items.push_back(
        CanvasNode::make("Picture", 0, 0, 300, 200,
                         HTMLArtboardContent{"<img src=\"morvex-asset://stored/" + *image + "\">"}));
    ASSERT_TRUE(writeFileAtomically(board, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    {
        RunningApp running({board});
        ASSERT_TRUE(running.waitUntilReady());
        auto tab = running.delegate().activeContext();
        // Removed once the tab is open, so that the document loads normally and only the later
        // writes fail.
        fs::remove(FrameAssetHandler::storage() / *image);
        ASSERT_TRUE(tab->model().add(webItem("Unsaved", 800), false));
        ASSERT_TRUE(running.quit()) << "a file that cannot be written does not hold the quit up";
    }
    // The failed write left the file as it was, without the new item. That item has to come back
    // from what the application kept elsewhere.
    EXPECT_EQ(itemTitles(readDocument(board).items), (std::vector<std::string>{"Hero", "Picture"}));

    // The frame still refers to the image by its first name, so the test relies on the same bytes
    // and extension giving that name again. With the image back, the pending edit can reach the
    // file.
    ASSERT_TRUE(FrameAssetHandler::store("PNG bytes", "png"));
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_EQ(tab->model().fileURL(), board);
    EXPECT_EQ(itemTitles(tab->model().allItems()), (std::vector<std::string>{"Hero", "Picture", "Unsaved"}));
    EXPECT_TRUE(tab->model().fileSync().acceptsEdits())
        << "the file on disk is the tab's own, not changed elsewhere";
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->model().isDirty(); }));
    EXPECT_EQ(itemTitles(readDocument(board).items),
              (std::vector<std::string>{"Hero", "Picture", "Unsaved"}));
}

TEST_F(AppLifecycleTest, AFileHandedOverThatTheSessionListsComesBackInOneTabWithItsJournalledEdit) {
    writeDocument(board, "Board", {"Hero"});
    ASSERT_NO_FATAL_FAILURE(runEndedChild("run-killed-after-its-session"));

    // Handed over again as the run starts, and read on a worker while the session is restored.
    RunningApp running({board});
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    // Counts the tabs on this file, not all tabs, since the claim is only that the board is open
    // once, though both the command line and the session name it.
    std::vector<Context> boardTabs;
    for (const auto& tab : app.contexts())
        if (tab->model().fileURL() == board) boardTabs.push_back(tab);
    ASSERT_EQ(boardTabs.size(), 1u) << "a second tab on the file keeps a journal of its own";
    EXPECT_EQ(app.activeContext(), boardTabs[0]);
    // The session saved by the child lists Hero alone, so Added can have come only from the
    // journal.
    EXPECT_EQ(itemTitles(boardTabs[0]->model().allItems()), (std::vector<std::string>{"Hero", "Added"}));
    EXPECT_TRUE(boardTabs[0]->model().fileSync().acceptsEdits());
}

TEST_F(AppLifecycleTest, ACleanTabsFileIsReadAfterTheWindowShowsAndTheTabEndsOnItsSavedPage) {
    const Uuid second = Uuid::random();
    MorvexDocument onDisk;
    onDisk.id = Uuid::random();
    onDisk.title = "Board";
    onDisk.pages = {CanvasPage::initial(), CanvasPage{second, "Two"}};
    onDisk.items = {webItem("Hero")};
    onDisk.items[0].pageID = second;
    fs::create_directories(board.parent_path());
    // A pipe stands at the board's path, so a read of it stays pending until release() and the
    // test can look at the tab while it is still opening.
    HeldPipe file(board, *encodeMorvexDocument(onDisk, DocumentLayout::pretty), kUiDeadline);

    DocumentSession session;
    DocumentSession::Tab saved;
    saved.document = onDisk;
    // The session's copy differs from the file on purpose, with another title and no items, so
    // each later check shows which of the two a value came from.
    saved.document.title = "Copy the session kept";
    saved.document.items.clear();
    saved.fileURL = board;
    saved.isVisible = true;
    saved.tabID = Uuid::random();
    saved.selectedPageID = second;
    session.tabs = {saved};
    session.activeTabID = saved.tabID;
    ASSERT_TRUE(DocumentSessionStore().save(session));

    RunningApp running;
    auto& app = running.delegate();
    // Waits for the session alone: the tab cannot finish opening until the pipe is released
    // further down.
    ASSERT_TRUE(runMainLoopUntil([&] { return app.sessionReady(); }));
    ASSERT_EQ(app.contexts().size(), 1u);
    auto tab = app.contexts()[0];
    // The pipe gives nothing yet: had the launch read the file, it would still be waiting.
    ASSERT_TRUE(tab->isOpening()) << "the file was read before the launch returned";
    EXPECT_TRUE(tab->holdsFile(board));
    EXPECT_EQ(tab->tabID(), *saved.tabID) << "the tab has its identity while its file is read";
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_TRUE(waitForPaint(GTK_WIDGET(app.windows()[0]->gobj())));
    // A session written while the file is still being read must keep the file, the page and the
    // stored copy. If it saved the tab as blank, a kill at this moment would lose them.
    app.sessionStore().waitForBackgroundWrites();
    auto written = DocumentSessionStore().read();
    ASSERT_TRUE(written && *written);
    ASSERT_EQ((*written)->tabs.size(), 1u);
    const auto& kept = (*written)->tabs[0];
    EXPECT_EQ(kept.fileURL, board) << "a kill now brings the tab back on its file";
    EXPECT_FALSE(kept.isDirty);
    EXPECT_EQ(kept.selectedPageID, second);
    EXPECT_EQ(kept.document.title, saved.document.title);

    file.release();
    ASSERT_TRUE(running.waitUntilOpened());
    EXPECT_FALSE(file.readBeforeRelease()) << "the file was read before the launch returned";
    const auto& model = tab->model();
    EXPECT_EQ(model.fileURL(), board);
    // Title and items now come from the file, while the selected page still comes from the
    // session.
    EXPECT_EQ(model.title(), "Board");
    EXPECT_EQ(itemTitles(model.allItems()), (std::vector<std::string>{"Hero"}));
    EXPECT_EQ(model.selectedPageID(), second);
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(std::string(app.windows()[0]->get_title()), tab->displayName());
}

TEST_F(AppLifecycleTest, ACleanTabWhoseFileIsGoneComesBackAsTheSessionsCopyAndAClosedOneStaysClosed) {
    auto tab = [](const std::string& title, const fs::path& file) {
        DocumentSession::Tab saved = sessionTab(title);
        saved.fileURL = file;
        return saved;
    };
    fs::create_directories(board.parent_path());
    HeldPipe held(
        board.parent_path() / "Held.morvex",
        *encodeMorvexDocument(readDocument(writeDocument(board, "Board", {"Hero"})), DocumentLayout::pretty),
        kUiDeadline);
    DocumentSession session;
    // Nothing is ever created at Gone.morvex, so that read fails; Held.morvex is the pipe, so the
    // second tab stays opening until the test lets it go.
    session.tabs = {tab("Gone", board.parent_path() / "Gone.morvex"), tab("Closed", held.path())};
    ASSERT_TRUE(DocumentSessionStore().save(session));

    RunningApp running;
    auto& app = running.delegate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app.sessionReady(); }));
    ASSERT_EQ(app.contexts().size(), 2u);
    auto gone = app.contexts()[0];
    ASSERT_TRUE(app.contexts()[1]->isOpening());
    // Closed while its read is pending and released only afterwards, so the file's content arrives
    // for a tab that no longer exists.
    app.closeTab(*session.tabs[1].tabID);
    held.release();
    ASSERT_TRUE(running.waitUntilOpened());
    ASSERT_EQ(app.contexts().size(), 1u) << "nothing comes back for the closed tab";
    EXPECT_EQ(app.contexts()[0], gone);
    // With its file missing, the document returns without one, as unsaved work, so that it is not
    // taken for something already on disk.
    EXPECT_FALSE(gone->model().fileURL());
    EXPECT_EQ(gone->model().title(), "Gone");
    EXPECT_EQ(itemTitles(gone->model().allItems()), (std::vector<std::string>{"Gone"}));
    EXPECT_TRUE(gone->model().isDirty()) << "the session's copy is all that is left of it";
}

} // namespace
} // namespace morvex::test
