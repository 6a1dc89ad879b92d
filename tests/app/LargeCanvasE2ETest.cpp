/*
 * Opens a document of 350 items in the running application and checks how many of them run live,
 * how many show a still and how many web processes that takes. A Storybook server is started
 * first, because its index supplies the story ids that fill the document, which is then written to
 * disk and opened from there. A census follows each change of view: everything fitted, close up,
 * six pans and at rest. Each one needs a settle before it, since items load and are captured while
 * the main loop runs.
 */
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "preview/PreviewProcessGroup.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/preview/WebProcessCensus.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kPeer = sourcePath("tests/peers/storybook");

constexpr int kStories = 300;
constexpr int kFrames = 50;
// Twenty columns give the 350 items 18 rows, the last one half full. With the spacing used below
// they span 9520 by 6760 points, so fitted into a window of 1400 by 900 an item 400 points wide
// shrinks to about 53 pixels at most.
constexpr int kColumns = 20;

// What the canvas holds at one moment, and what it costs this computer.
struct CanvasCensus {
    std::size_t live = 0;
    std::size_t stills = 0;
    std::size_t blank = 0;
    std::size_t webProcesses = 0;
    std::uint64_t pssMiB = 0;
};

// What the canvas holds now; its cost is this process and its children but
// the Storybook server the test started, which a person runs anyway.
CanvasCensus census(CanvasViewCore& core, const CanvasModel& model, pid_t storybook) {
    CanvasCensus result;
    for (const auto& item : model.items()) {
        bool live = core.artboards().contains(item.id);
        bool still = core.thumbnails().contains(item.id);
        // The flags add as 0 or 1. An item that is live counts as live even when a still exists
        // for it too, so the three counts add up to the number of items in the model.
        result.live += live;
        result.stills += still && !live;
        result.blank += !live && !still;
    }
    auto processes = WebProcessCensus::take(getpid());
    result.webProcesses = processes.webProcessCount();
    // The server is a child of this process, so its share is taken off before KiB become MiB:
    // 900000 KiB less 388000 KiB gives 500 MiB. The sum is printed with the counts, but no
    // expectation depends on it.
    result.pssMiB = (processes.totalPssKiB() - WebProcessCensus::take(storybook).totalPssKiB()) / 1024;
    return result;
}

std::string describe(const CanvasCensus& census) {
    return std::to_string(census.live) + " live, " + std::to_string(census.stills) + " stills, " +
           std::to_string(census.blank) + " blank, " + std::to_string(census.webProcesses) +
           " web processes, " + std::to_string(census.pssMiB) + " MiB";
}

// Lets the canvas settle: loads, captures and the live set's deferred checks.
void settle(std::chrono::milliseconds time) {
    (void)runMainLoopUntil([] { return false; }, time);
}

TEST(LargeCanvasE2ETest, ThreeHundredStoriesAndFiftyFramesKeepOnlyAFewItemsLive) {
    ASSERT_TRUE(fs::exists(kPeer / "node_modules/.bin/storybook")) << "run tests/peers/install.sh first";
    TempHome home;
    auto repository = makePeerRepository(kPeer);

    // The project's own Storybook, started as a person allowed it once.
    GLibMainQueue queue;
    // The fetcher serves twice: as the service's index probe, and further down to read the story
    // index directly.
    auto fetcher = std::make_shared<StoryIndexFetcher>(queue);
    auto service = WorkspaceService::create({.queue = queue, .indexProbe = fetcher});
    auto connection = awaitResult<WorkspaceConnection>(
        [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
    ASSERT_TRUE(connection) << connection.error().message;
    // Set before the start, so that the start, the wait for readiness and the story items all use
    // the same URL.
    connection->storybookURL = "http://127.0.0.1:6131";
    confirmStartCommand(*connection);
    // Stops the server on each way out of the test, including a failed ASSERT, which returns from
    // the body at once. Declared before the start, it also covers a start that fails halfway, and
    // declared before `running`, it is destroyed after it, so the server outlasts the application.
    struct StopAtEnd {
        std::shared_ptr<WorkspaceService> service;
        ~StopAtEnd() {
            if (service->storybookProcess())
                (void)awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
        }
    } stopAtEnd{service};
    auto pid = awaitResult<int>(
        [&](auto done) { service->startStorybook(*connection, repository, std::move(done)); });
    ASSERT_TRUE(pid) << pid.error().message;
    auto ready =
        awaitResult<void>([&](auto done) { service->waitUntilReady(*connection, 120, std::move(done)); });
    ASSERT_TRUE(ready) << ready.error().message << "\n" << service->recentLogOutput();
    std::optional<Result<std::string>> index;
    fetcher->storyIndex(connection->storybookURL,
                        [&](Result<std::string> bytes) { index = std::move(bytes); });
    // The answer comes through a callback that writes into `index`, so nothing may read it before
    // this wait ends.
    spinUntil([&] { return index.has_value(); });
    ASSERT_TRUE(*index) << index->error().message;
    std::vector<std::string> storyIDs;
    auto entries = nlohmann::json::parse(**index).at("entries");
    // An entry without a type counts as a story; other types, such as docs pages, are left out.
    for (const auto& [id, entry] : entries.items())
        if (entry.value("type", "story") == "story") storyIDs.push_back(id);
    // With no ids the modulo in the loop below would divide by zero.
    ASSERT_FALSE(storyIDs.empty());

    // 300 stories, then 50 HTML frames, in rows of 20.
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Library";
    document.pages = {CanvasPage::initial()};
    document.workspace = *connection;
    for (int index = 0; index < kStories + kFrames; ++index) {
        // Column and row come from the index: item 45 stands in column 5 of row 2, at x 80 + 5 *
        // 480 = 2480 and y 80 + 2 * 380 = 840. At 400 by 300 the items keep 80 points between them
        // both ways.
        double x = 80 + (index % kColumns) * 480.0, y = 80 + (index / kColumns) * 380.0;
        if (index < kStories) {
            // Ids repeat when the project has fewer than 300 stories, so several items may show
            // the same one.
            const auto& story = storyIDs[static_cast<std::size_t>(index) % storyIDs.size()];
            document.items.push_back(CanvasNode::make(
                story, x, y, 400, 300, StoryArtboardContent{connection->storybookURL, story, {}, {}, {}}));
        } else {
            std::string html = "<main style=\"padding:24px;font:20px sans-serif;background:#fff\">Frame " +
                               std::to_string(index - kStories + 1) + "</main>";
            document.items.push_back(CanvasNode::make("Frame " + std::to_string(index - kStories + 1), x, y,
                                                      400, 300,
                                                      HTMLArtboardContent{html, false, "src/styles.css"}));
        }
    }
    auto file = home.root() / "Library.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::compact)));

    RunningApp running({file});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_TRUE(tab);
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1400, 900);
    CanvasViewCore& core = tab->canvasView().core();
    CanvasModel& model = tab->model();
    ASSERT_EQ(model.items().size(), static_cast<std::size_t>(kStories + kFrames));
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->canvasView().get_mapped(); }));
    ASSERT_TRUE(pointer.focusWindow(tab->canvasView()));
    // The last stage expects an inactive application to give up its live items, so the window has
    // to be active before the first census.
    ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }));

    // The document's own web process, and one for each capture at once.
    const std::size_t webProcessBound =
        1 + static_cast<std::size_t>(PreviewBudget::current().componentRenders);

    // Everything in view: far too small to run live, so stills stand in for all.
    core.fitAll();
    // A fixed time and not a condition: the upper limits below would also hold on a canvas that
    // had not begun to load.
    settle(8s);
    auto fitted = census(core, model, *pid);
    saveScreenshot(window, "large-canvas-1-fit-all.png");
    std::cout << "fit all: " << describe(fitted) << std::endl;
    EXPECT_EQ(fitted.blank, 0u) << describe(fitted);
    EXPECT_LE(fitted.live, 12u) << describe(fitted);
    EXPECT_LE(fitted.webProcesses, webProcessBound) << describe(fitted);

    // Close up: the items on screen run live, the rest stay stills.
    CanvasCamera close{1, {-400, 0}};
    core.setCamera(close);
    settle(10s);
    auto zoomed = census(core, model, *pid);
    saveScreenshot(window, "large-canvas-2-zoomed-in.png");
    std::cout << "zoomed in: " << describe(zoomed) << std::endl;
    EXPECT_EQ(zoomed.blank, 0u) << describe(zoomed);
    // The one lower limit on live items. The other stages set upper limits, which a canvas that
    // ran nothing live would meet as well.
    EXPECT_GE(zoomed.live, 1u) << describe(zoomed);
    EXPECT_LE(zoomed.live, 24u) << describe(zoomed);
    EXPECT_LE(zoomed.webProcesses, webProcessBound) << describe(zoomed);

    // Panning across the library keeps the budget at every stop.
    for (int step = 1; step <= 6; ++step) {
        // The offset goes from {-1300, -500} at the first stop to {-5800, -3000} at the sixth, so
        // items that were off screen keep coming into view.
        core.setCamera({1, {-400.0 - step * 900.0, -step * 500.0}});
        settle(1500ms);
        auto moved = census(core, model, *pid);
        EXPECT_EQ(moved.blank, 0u) << "step " << step << ": " << describe(moved);
        EXPECT_LE(moved.live, 24u) << "step " << step << ": " << describe(moved);
        EXPECT_LE(moved.webProcesses, webProcessBound) << "step " << step << ": " << describe(moved);
    }

    // At rest: the window loses the focus and, after the grace, nothing runs live.
    tab->canvasView().setApplicationActive(false, std::chrono::milliseconds(3000));
    // Covers the grace of three seconds given above and leaves as long again for the web processes
    // to end.
    settle(6s);
    auto resting = census(core, model, *pid);
    std::cout << "at rest: " << describe(resting) << std::endl;
    EXPECT_EQ(resting.blank, 0u) << describe(resting);
    // Stricter than the bound used so far: the document's own web process must be gone too, while
    // the items still have something to show.
    EXPECT_EQ(resting.webProcesses, 0u) << "nothing live keeps a web process: " << describe(resting);
}

} // namespace
} // namespace morvex::test
