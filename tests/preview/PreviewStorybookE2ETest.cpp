#include "canvas/CanvasViewCore.h"
#include "preview/PreviewFrameViewCore.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/preview/PreviewCanvasFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// The project that tests/peers/install.sh installs.
const fs::path kPeer = morvex::test::sourcePath("tests/peers/storybook");

TEST_F(PreviewCanvasTest, ARealStoryRendersLiveWithItsArgsAndReportsReady) {
    ASSERT_TRUE(fs::exists(kPeer / "node_modules/.bin/storybook"))
        << "The Storybook peer is not installed: run tests/peers/install.sh";
    auto repository = test::makePeerRepository(kPeer);
    auto fetcher = std::make_shared<StoryIndexFetcher>(m_queue);
    auto service = WorkspaceService::create({.queue = m_queue, .indexProbe = fetcher});
    auto connection = awaitResult<WorkspaceConnection>(
        [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
    ASSERT_TRUE(connection) << connection.error().message;
    auto address = WorkspaceService::availableLocalAddress(connection->storybookURL);
    ASSERT_TRUE(address) << address.error().message;
    connection->storybookURL = *address;
    auto pid = awaitResult<int>(
        [&](auto done) { service->startStorybook(*connection, repository, std::move(done)); });
    ASSERT_TRUE(pid) << pid.error().message;
    auto ready =
        awaitResult<void>([&](auto done) { service->waitUntilReady(*connection, 90, std::move(done)); });
    ASSERT_TRUE(ready) << ready.error().message << "\n" << service->recentLogOutput();

    // A plain arg travels in the address; a typed one through the page.
    CanvasNode story =
        CanvasNode::make("Button", 0, 0, 320, 160,
                         StoryArtboardContent{connection->storybookURL,
                                              "components-button--primary",
                                              {{"label", "Morvex"}, {"primary", "@morvex-json:false"}},
                                              {},
                                              std::nullopt});
    Uuid id = add(story);
    canvas().core().focusPerformanceFrame(id, 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return frame(id).core().presentation().isReady(); },
                                 std::chrono::seconds(120)))
        << "the story never reported ready\n"
        << service->recentLogOutput();
    EXPECT_EQ(m_states[id], (std::vector<std::optional<ArtboardPreviewFailure>>{std::nullopt}));
    EXPECT_EQ(evaluate(id, "document.querySelector('#storybook-root button').textContent"), "Morvex");
    EXPECT_EQ(evaluate(id, "document.querySelector('#storybook-root button').className"), "button")
        << "ready only once the typed arg is applied";
    screenshotShowing("preview-storybook-story.png", [&](const PngImage&) { return true; });

    auto stopped = awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
    EXPECT_TRUE(stopped && *stopped);
}

} // namespace
} // namespace morvex::test
