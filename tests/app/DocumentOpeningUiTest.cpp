/*
 * Runs the application on documents written to a temporary home and checks what a tab shows and
 * does while a file is read into it, and how often its canvas reloads. The tests start the
 * application, let it settle, and then open a file with a callback that fills an optional, running
 * the main loop until it does. Counting of reload passes begins only after the settling, so that
 * start-up work stays out of the numbers. Files whose content is held back until released make the
 * time during a reading long enough to look at. The last tests cover the comment and layer lists,
 * which make their rows in steps and use them again for the next file.
 */
#include "app/AppShellView.h"
#include "app/DocumentPage.h"
#include "app/DocumentWindow.h"
#include "app/InspectorColumn.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPaths.h"
#include "document/RecentDocuments.h"
#include "platform/AtomicFile.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <optional>
#include <set>
#include <vector>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Context = AppDelegate::Context;

std::vector<std::string> pageTitles(int count) {
    std::vector<std::string> titles;
    for (int index = 0; index < count; ++index)
        titles.push_back("Page " + std::to_string(index));
    return titles;
}

// Lets the main loop run what is due: posted follow-ups, the reading's report.
void settle() {
    (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(400));
}

// Counts the passes recorded since performance().start(). The name has no entry until the first
// pass, which counts as 0.
std::size_t reloadPasses(const Context& tab) {
    const auto& samples = tab->canvasView().core().performance().samples();
    auto found = samples.find("reload");
    return found == samples.end() ? 0 : found->second.size();
}

class DocumentOpeningUiTest : public testing::Test {
  protected:
    // Must stay the first member: the two documents below are written under its root while the
    // fixture is being built.
    TempHome home;
    fs::path first = writeDocument(home.root() / "Designs" / "First.morvex", "First", {"Landing"});
    fs::path large = writeDocument(home.root() / "Designs" / "Large.morvex", "Large", pageTitles(400));
};

TEST_F(DocumentOpeningUiTest, AFileIsReadWhileTheTabShowsItsProgressAndItsCanvasReloadsOnce) {
    RunningApp running({first});
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    Context tab = app.primary();
    ASSERT_EQ(tab->model().fileURL(), first);
    // Settled in its window, so what follows is the opening's own work.
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(tab->canvasView().gobj())));
    // A late start-up pass would otherwise be counted as the opening's and break the count of
    // exactly one.
    settle();
    tab->canvasView().core().performance().start();

    // Serves the large document's bytes from another path, but only after release(), so the checks
    // in between run while the reading is certainly unfinished.
    HeldPipe slow(home.root() / "Designs" / "Slow.morvex", *readFile(large), kUiDeadline);
    // Empty means the callback has not run, which is different from a callback that ran with an
    // error.
    std::optional<Result<void>> opened;
    tab->open(slow.path(), [&](Result<void> result) { opened = std::move(result); });
    // Nothing is read on this thread: the tab answers at once, at work.
    EXPECT_FALSE(opened);
    EXPECT_TRUE(tab->isOpening());
    EXPECT_EQ(tab->displayName(), "Slow.morvex");
    EXPECT_EQ(tab->model().fileURL(), first) << "the content stays until the file is read";
    auto& progress = tab->page().openingView();
    ASSERT_NE(tab->window(), nullptr);
    // A reading that lasts shows it, the tab strip too.
    ASSERT_TRUE(runMainLoopUntil([&] { return progress.get_visible(); }));
    EXPECT_EQ(progress.title().get_text(), "Opening Slow.morvex");
    EXPECT_NE(findNamed(*tab->window(), "tab-opening"), nullptr) << "the tab strip shows the tab at work";
    // Used both during and after the opening. The second call adds its item, which shows that the
    // first was refused because of the reading and not because the edit itself was wrong.
    auto addItem = [&] {
        tab->store().editCanvas("Add", [&] {
            (void)tab->model().add(CanvasNode::make("Added", 0, 0, 10, 10, WebPageContent{"https://a.b"}),
                                   false);
        });
    };
    addItem();
    // The one item is the "Landing" page of the first file.
    EXPECT_EQ(tab->model().items().size(), 1u) << "an edit now would be lost to the file";

    slow.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
    // The outer optional is known to be filled here, so this tests the Result inside it.
    ASSERT_TRUE(*opened) << opened->error().message;
    EXPECT_FALSE(tab->isOpening());
    EXPECT_EQ(tab->model().fileURL(), slow.path());
    EXPECT_EQ(tab->model().items().size(), 400u);
    EXPECT_FALSE(progress.get_visible());
    EXPECT_EQ(findNamed(*tab->window(), "tab-opening"), nullptr);
    EXPECT_EQ(reloadPasses(tab), 1u) << "the document and the fitted camera are placed in one pass";
    addItem();
    // The 400 pages of the file and the one item added after it came in.
    EXPECT_EQ(tab->model().items().size(), 401u);
    EXPECT_EQ(RecentDocuments::shared().mostRecent(), slow.path());
}

// Showing a tab at work and taking it back draws the whole window twice,
// which on a large canvas costs more than most readings: one that is over
// within a moment shows nothing of itself.
TEST_F(DocumentOpeningUiTest, AReadingOverWithinAMomentShowsNothingOfItself) {
    RunningApp running({first});
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().primary();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(tab->canvasView().gobj())));
    settle();

    auto& progress = tab->page().openingView();
    std::optional<Result<void>> opened;
    bool shown = false;
    auto watch = [&] {
        // Runs on each check of the wait and keeps a true once seen, so a progress view that came
        // and went before the end would still be caught. The checks after the wait alone would
        // miss it.
        shown = shown || progress.get_visible() || findNamed(*tab->window(), "tab-opening") != nullptr;
        return opened.has_value();
    };
    tab->open(large, [&](Result<void> result) { opened = std::move(result); });
    ASSERT_TRUE(runMainLoopUntil(watch));
    ASSERT_TRUE(*opened) << opened->error().message;
    EXPECT_FALSE(shown) << "neither the progress nor the tab strip's spinner showed";
    EXPECT_EQ(tab->model().fileURL(), large);
    // Gives a display that was merely delayed the time to appear after the reading is over.
    settle();
    EXPECT_FALSE(progress.get_visible());
    EXPECT_EQ(findNamed(*tab->window(), "tab-opening"), nullptr);
}

// An agent opens the file it works on again and again to be sure of it:
// while the tab holds that file unchanged, the canvas stays as it is, however
// large its page. A view moved meanwhile is fitted again.
TEST_F(DocumentOpeningUiTest, TheFileTheTabHoldsOpenedAgainLeavesItsCanvasAsItIs) {
    RunningApp running({large});
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().primary();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(tab->canvasView().gobj())));
    settle();
    auto& core = tab->canvasView().core();
    // The camera as the first opening fitted it, to compare with after the view has been moved.
    auto fitted = core.camera();
    core.performance().start();
    // An ASSERT inside the lambda leaves only the lambda, so the checks after a failed call still
    // run.
    auto openAgain = [&] {
        std::optional<Result<void>> opened;
        tab->open(large, [&](Result<void> result) { opened = std::move(result); });
        ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened) << opened->error().message;
        settle();
    };

    openAgain();
    // The file was read and reported as opened, yet the canvas was not rebuilt.
    EXPECT_EQ(reloadPasses(tab), 0u);
    EXPECT_EQ(tab->model().items().size(), 400u);
    EXPECT_EQ(tab->model().fileURL(), large);
    EXPECT_EQ(RecentDocuments::shared().mostRecent(), large);

    core.zoom(2, {10, 10});
    // Without a real change of camera the next opening would have nothing to fit, and the check
    // after it would prove nothing.
    ASSERT_NE(core.camera(), fitted);
    openAgain();
    EXPECT_EQ(core.camera(), fitted);
    // The count still runs from the one start() above, so this single pass covers the unchanged
    // opening, the zoom and the second opening together.
    EXPECT_EQ(reloadPasses(tab), 1u) << "the view fitted again shows what it now holds";
}

// Nothing listens on this address, so every check of it ends offline.
constexpr std::string_view kSilentStorybook = "http://127.0.0.1:1";

// `count` stories of that Storybook, a hundred to a row.
fs::path writeStories(const fs::path& file, std::size_t count) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = fileStem(file);
    document.pages = {CanvasPage::initial()};
    // Story 250 goes to column 50 of row 2, at x = 21000 and y = 640. The steps of 420 and 320
    // leave a gap of 20 around items of 400 by 300.
    for (std::size_t index = 0; index < count; ++index)
        document.items.push_back(CanvasNode::make(
            "Story " + std::to_string(index), static_cast<double>(index % 100) * 420.0,
            static_cast<double>(index / 100) * 320.0, 400, 300,
            StoryArtboardContent{std::string(kSilentStorybook), "button--primary", {}, {}, std::nullopt}));
    auto bytes = encodeMorvexDocument(document, DocumentLayout::compact);
    // A failed write is recorded as a test failure, but the path is still returned and the caller
    // goes on.
    EXPECT_TRUE(bytes && writeFileAtomically(file, *bytes));
    return file;
}

TEST_F(DocumentOpeningUiTest, TheStorybookCheckAnOpeningStartsShowsInTheOpeningsOnePass) {
    auto stories = writeStories(home.root() / "Designs" / "Stories.morvex", 3);

    RunningApp running({stories});
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().primary();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(tab->canvasView().gobj())));
    // The first file's check must have ended, so that a "checking" state seen later can only come
    // from the second opening.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->store().previewHealth() == PreviewHealth::offline; }));
    settle();
    tab->canvasView().core().performance().start();

    // Another file of stories: its previews show the check from the pass that places them.
    auto others = writeStories(home.root() / "Designs" / "Other stories.morvex", 3);
    std::optional<Result<void>> opened;
    tab->open(others, [&](Result<void> result) { opened = std::move(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened) << opened->error().message;
    // Read as soon as the opening has reported: its check has started and has not yet ended.
    EXPECT_EQ(tab->store().previewHealth(), PreviewHealth::checking);
    EXPECT_EQ(reloadPasses(tab), 1u) << "the check joins the opening's pass rather than making its own";
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->store().previewHealth() == PreviewHealth::offline; }))
        << "the check still ends as before";
}

TEST_F(DocumentOpeningUiTest, AFileTooLargeForAFewFramesLetsTheWindowDrawBeforeItsOnePass) {
    auto stories = writeStories(home.root() / "Designs" / "Stories.morvex", 3);
    // One story more than the canvas makes at once, the smallest page that has to wait for a
    // frame.
    auto huge = writeStories(home.root() / "Designs" / "Huge.morvex", CanvasViewCore::kStillsMadeAtOnce + 1);
    RunningApp running({stories});
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().primary();
    auto* canvas = GTK_WIDGET(tab->canvasView().gobj());
    ASSERT_TRUE(waitForPaint(canvas));
    settle();
    const auto& core = tab->canvasView().core();
    // There must be stills to begin with, or finding none at the first frame further down would
    // say nothing about their removal.
    ASSERT_EQ(core.thumbnails().size(), 3u) << "the stories show as stills";
    tab->canvasView().core().performance().start();

    std::optional<Result<void>> opened;
    std::vector<std::size_t> passesAtEachFrame, stillsAtEachFrame;
    // Counts passes at each frame the canvas draws, until the test ends.
    struct Watch {
        GdkFrameClock* clock;
        std::function<void()> painted;
        // Members are initialized in the order they are declared, so the clock is set before it is
        // used here. The swapped connection passes this object's address as the handler's first
        // argument, so the object must stay where it is while connected.
        gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                  G_CALLBACK(+[](Watch* watch) { watch->painted(); }), this);
        // The watch is declared after the variables its function captures and is destroyed before
        // them, so no frame can reach them once they are gone.
        ~Watch() { g_signal_handler_disconnect(clock, handler); }
    } watch{gtk_widget_get_frame_clock(canvas), [&] {
                // Frames drawn while the file is still being read are left out, which makes the
                // first entry the first frame after the document was placed.
                if (!opened) return;
                passesAtEachFrame.push_back(reloadPasses(tab));
                stillsAtEachFrame.push_back(core.thumbnails().size());
            }};
    tab->open(huge, [&](Result<void> result) { opened = std::move(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened) << opened->error().message;
    EXPECT_EQ(tab->model().items().size(), CanvasViewCore::kStillsMadeAtOnce + 1);
    // The wait ended at the callback, with the items already in the model but the canvas not yet
    // rebuilt.
    EXPECT_EQ(reloadPasses(tab), 0u) << "the page's pass waits for the window to draw";
    EXPECT_TRUE(runMainLoopUntil([&] { return reloadPasses(tab) == 1; }));
    settle();
    // Looked at again after settling, since a second pass could follow the one just waited for.
    EXPECT_EQ(reloadPasses(tab), 1u);
    ASSERT_FALSE(passesAtEachFrame.empty());
    EXPECT_EQ(passesAtEachFrame.front(), 0u) << "a frame was drawn between the placing and the pass";
    EXPECT_EQ(stillsAtEachFrame.front(), 0u) << "that frame shows none of the last page's stills";
}

// A large page's pass waits for a frame. When another file is being read
// into the tab by then, the page is about to be replaced: it is made only if
// the other file does not come in.
TEST_F(DocumentOpeningUiTest, ALargePageIsNotMadeWhileAnotherFileIsReadToReplaceIt) {
    auto page = writeStories(home.root() / "Designs" / "Page.morvex", CanvasViewCore::kStillsMadeAtOnce + 1);
    auto other =
        writeStories(home.root() / "Designs" / "Other.morvex", CanvasViewCore::kStillsMadeAtOnce + 1);
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().primary();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(tab->canvasView().gobj())));
    settle();
    const auto& core = tab->canvasView().core();
    // True when there are stills and they all belong to items of the current page. The emptiness
    // is tested apart because all_of accepts an empty range. Items without a still are allowed.
    auto stillsShowThePage = [&] {
        std::set<Uuid> ids;
        for (const auto& item : tab->model().items())
            ids.insert(item.id);
        return !core.thumbnails().empty() && std::ranges::all_of(core.thumbnails(), [&](const auto& still) {
            return ids.contains(still.first);
        });
    };

    struct Case {
        std::string name;
        std::string bytes;
        // Whether the bytes are a readable document, and so whether the second file takes the
        // page's place.
        bool comesIn;
    };
    // The order matters. After the first case the tab holds the replacing file, so opening the
    // page again is a real change. The other way round, the tab would still hold the page, and
    // opening it again unchanged would make no pass to wait for.
    for (const auto& [name, bytes, comesIn] : std::vector<Case>{{"Replacing", *readFile(other), true},
                                                                {"Unreadable", "{ not a document", false}}) {
        SCOPED_TRACE(name);
        // Starts the count again for this case; the second would otherwise begin with the first
        // one's pass.
        tab->canvasView().core().performance().start();
        HeldPipe held(home.root() / "Designs" / (name + ".morvex"), bytes, kUiDeadline);
        std::optional<Result<void>> opened, replaced;
        // The second opening starts inside the first one's callback, the earliest moment at which
        // the page is in place, so no frame can come between the two.
        tab->open(page, [&](Result<void> result) {
            opened = std::move(result);
            // Before the window can draw, so before the page's pass.
            tab->open(held.path(), [&](Result<void> result) { replaced = std::move(result); });
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened) << opened->error().message;
        // As a preview's notice or a still back from disk asks meanwhile.
        tab->canvasView().scheduleThumbnailReconcile();
        settle();
        EXPECT_EQ(reloadPasses(tab), 0u) << "the first page waits while the other file is read";
        EXPECT_TRUE(core.thumbnails().empty());

        held.release();
        ASSERT_TRUE(runMainLoopUntil([&] { return replaced.has_value(); }));
        // The arrow reaches the Result inside the optional, so this asks whether the reading
        // succeeded and not whether it has ended.
        EXPECT_EQ(replaced->has_value(), comesIn);
        // A reading that fails leaves the tab with the page and its path.
        EXPECT_EQ(tab->model().fileURL(), comesIn ? held.path() : page);
        // One pass either way: for the replacing file when it comes in, or the page's own
        // held-back pass when it does not.
        EXPECT_TRUE(runMainLoopUntil([&] { return reloadPasses(tab) == 1; }));
        settle();
        EXPECT_EQ(reloadPasses(tab), 1u);
        EXPECT_TRUE(stillsShowThePage());
    }
}

TEST_F(DocumentOpeningUiTest, ClosingATabThatIsOpeningAFileStopsItWithoutAWord) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    auto tabsBefore = app.contexts().size();

    app.openDocumentInTab(large);
    // This copy is still used after the tab has left the list, to see that its opening was
    // stopped.
    Context opening = app.activeContext();
    ASSERT_TRUE(opening->isOpening());
    ASSERT_EQ(app.contexts().size(), tabsBefore + 1) << "the tab shows from the start";

    // Closed as its close button does, before the reading can report.
    app.requestClose(opening);
    EXPECT_EQ(visibleAlert(), nullptr) << "a tab with nothing of its own yet closes without asking";
    EXPECT_EQ(app.contexts().size(), tabsBefore);
    EXPECT_FALSE(opening->isOpening());

    // What the worker read meanwhile lands nowhere.
    settle();
    EXPECT_EQ(visibleAlert(), nullptr);
    for (const auto& tab : app.contexts())
        EXPECT_NE(tab->model().fileURL(), large);
    // The abandoned file must not be remembered as recently opened either.
    EXPECT_NE(RecentDocuments::shared().mostRecent(), large);
}

// The inspector's comments and the Layers tab make rows only near what they
// show: a large page is light to open, and scrolling brings the rest.
// `count` frames in a row, each with an open comment, titled "<prefix>Frame <n>".
fs::path writeCommentedFrames(const fs::path& file, int count, const std::string& prefix = "") {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = fileStem(file);
    document.pages = {CanvasPage::initial()};
    for (int index = 0; index < count; ++index) {
        auto item = CanvasNode::make(prefix + "Frame " + std::to_string(index), index * 420.0, 0, 400, 300,
                                     HTMLArtboardContent{"<p>frame</p>"});
        CanvasComment comment;
        comment.id = Uuid::random();
        // Taken before the item is moved into the document below. Both lists grow together, so
        // comment n belongs to item n, which the tests on the first comment and first item count
        // on.
        comment.itemID = item.id;
        comment.text = "Look at frame " + std::to_string(index);
        document.comments.push_back(comment);
        document.items.push_back(std::move(item));
    }
    auto bytes = encodeMorvexDocument(document, DocumentLayout::pretty);
    EXPECT_TRUE(bytes && writeFileAtomically(file, *bytes));
    return file;
}

// The first tab's comments in the inspector and its Layers tab, once both are on screen.
struct ShownLists {
    // Kept beside the two references, which are borrowed from this tab's shell.
    Context tab;
    InspectorCommentsSection& comments;
    CanvasLayersView& layers;
};
ShownLists showLists(RunningApp& running) {
    // A function that returns a value cannot use ASSERT, so failures are only recorded here and
    // callers check again that both lists are mapped before going on.
    EXPECT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().primary();
    // The layers list is mapped only while its sidebar tab is the chosen one.
    tab->store().setLibrarySidebarTab(LibrarySidebarTab::layers);
    ShownLists shown{tab, tab->shell().inspectorColumn().comments(),
                     tab->shell().librarySidebar().layersList()};
    EXPECT_TRUE(runMainLoopUntil([&] { return shown.comments.get_mapped() && shown.layers.get_mapped(); }));
    return shown;
}

TEST_F(DocumentOpeningUiTest, ALargePageMakesItsListRowsAsTheyAreScrolledTo) {
    constexpr int kItems = 300;
    auto file = writeCommentedFrames(home.root() / "Designs" / "Crowded.morvex", kItems);

    RunningApp running({file});
    auto [tab, comments, layers] = showLists(running);
    // Shown, laid out, and done making what the first screens need.
    ASSERT_TRUE(comments.get_mapped() && layers.get_mapped());
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(layers.gobj())));
    settle();
    // Baselines taken once the lists have settled. Each must have made at least one step of rows
    // but not all 300, or the growth after scrolling could not be told.
    auto madeComments = comments.madeRowCount(), madeLayers = layers.rows().size();
    EXPECT_GE(madeComments, InspectorCommentsSection::kRowsPerStep);
    EXPECT_LT(madeComments, std::size_t(kItems));
    EXPECT_GE(madeLayers, CanvasLayersView::kRowsPerStep);
    EXPECT_LT(madeLayers, std::size_t(kItems));

    for (Gtk::Widget* list : {static_cast<Gtk::Widget*>(&comments), static_cast<Gtk::Widget*>(&layers)}) {
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(list->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
        ASSERT_NE(scroller, nullptr);
        auto adjustment = scroller->get_vadjustment();
        // The largest value an adjustment takes is its upper end less one page: with 9000 of
        // content and 600 in view, the bottom is at 8400.
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    }
    // Both lists must grow. Their rows are made on later passes of the main loop, so the counts
    // are waited for.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return comments.madeRowCount() > madeComments && layers.rows().size() > madeLayers; },
        std::chrono::seconds(5)))
        << comments.madeRowCount() << " " << madeComments << " " << layers.rows().size() << " " << madeLayers;
    EXPECT_EQ(layers.rows().front()->content().title, "Frame 0") << "rows keep the page's order";
}

TEST_F(DocumentOpeningUiTest, AnotherFileInTheRowsAlreadyMadeActsOnItsOwnItemsAndComments) {
    // The prefixes tell the files' rows apart, as the frames are otherwise numbered alike in both.
    auto a = writeCommentedFrames(home.root() / "Designs" / "A.morvex", 40, "A ");
    auto b = writeCommentedFrames(home.root() / "Designs" / "B.morvex", 40, "B ");
    RunningApp running({a});
    auto [tab, comments, layers] = showLists(running);
    ASSERT_TRUE(comments.get_mapped() && layers.get_mapped());
    ASSERT_TRUE(runMainLoopUntil([&] { return !layers.rows().empty(); }));
    // Kept as a pointer so that its address can show later whether the row was used again or made
    // anew.
    auto* top = layers.rows().front();

    std::optional<Result<void>> opened;
    tab->open(b, [&](Result<void> result) { opened = std::move(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened) << opened->error().message;
    // The lists follow the new page on a later pass, sooner or later as the machine is busy.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return !layers.rows().empty() && layers.rows().front()->content().title == "B Frame 0";
    })) << (layers.rows().empty() ? "no rows" : layers.rows().front()->content().title);
    ASSERT_EQ(layers.rows().front(), top) << "the row made for the first file shows the second's";

    // Activating the old row must select the second file's item. A row still tied to the item it
    // was first made for would select an id this page does not have.
    const Uuid firstItem = tab->model().items().front().id;
    ASSERT_TRUE(top->label().activate());
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->store().selectedItemID() == firstItem; }));

    // Takes one of the inspector's "Archive" buttons, which the check below expects to act on the
    // page's first comment.
    auto* archive = findButton(comments, "Archive");
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->activate());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return tab->model().comments().front().status == CanvasComment::Status::resolved; }));
    // The neighbouring comment stays open, so the button resolved its own comment and not the
    // whole list.
    EXPECT_EQ(tab->model().comments()[1].status, CanvasComment::Status::open);
}

} // namespace
} // namespace morvex::test
