/*
 * Starts the application as its own process on an empty board and lets a Node client drive it
 * through the endpoint on port 7357. The project is connected in the test's own process first, and
 * the resulting connection is handed to the application at launch. The client's JSON report, the
 * pixels on the screen and the saved file are then checked in turn, so a step that merely reports
 * success is not taken at its word.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/RunningMorvex.h"
#include "tests/preview/ScreenCapture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/PngImage.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;

const fs::path kAgentPeer = morvex::test::sourcePath("tests/peers/mcp-client");
const fs::path kProjectPeer = morvex::test::sourcePath("tests/peers/storybook");

// Waits for the peer script to finish and parses its whole output as one JSON value. A bad exit
// status or output that is not JSON is recorded as a failure without throwing, and the caller goes
// on with what came back. Callers put quotes around the paths in the arguments, as the command
// line is split at spaces.
nlohmann::json runAgent(const std::string& arguments) {
    int status = -1;
    auto output = test::commandOutput("node '" + (kAgentPeer / "agent-builds-canvas.mjs").string() +
                                          "' http://127.0.0.1:7357/mcp " + arguments,
                                      status);
    EXPECT_EQ(status, 0) << output;
    auto report = nlohmann::json::parse(output, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << output;
    return report;
}

TEST(AppAgentBuildsCanvasE2ETest, AnAgentConnectsTheProjectStartsStorybookAndPlacesLiveStories) {
    ASSERT_TRUE(fs::exists(kAgentPeer / "node_modules/@modelcontextprotocol/sdk/package.json") &&
                fs::exists(kProjectPeer / "node_modules/.bin/storybook"))
        << "run tests/peers/install.sh first";
    // The port is fixed, so an application already running would answer the client in place of the
    // one started below.
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;
    auto repository = test::makePeerRepository(kProjectPeer);

    // The person allowed the project's Storybook command on this computer before.
    GLibMainQueue queue;
    auto service =
        WorkspaceService::create({.queue = queue, .indexProbe = std::make_shared<StoryIndexFetcher>(queue)});
    auto connection = awaitResult<WorkspaceConnection>(
        [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
    ASSERT_TRUE(connection) << connection.error().message;

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Agent";
    document.pages = {CanvasPage::initial()};
    auto file = home.root() / "Agent.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    auto saved = home.root() / "Built.morvex";

    test::RunningMorvex app(home.root(), file, {*connection});
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!test::loopbackPortAccepts() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(test::loopbackPortAccepts());

    auto report = runAgent("build '" + repository.string() + "' '" + saved.string() + "'");
    // A step passes when it is in the report and carries no true isError; one that is missing
    // fails.
    for (const char* step :
         {"connect", "start", "list", "webpage", "update", "globals", "status", "outdated", "diff", "save"})
        EXPECT_TRUE(report.contains(step) && !report[step].value("isError", false))
            << step << ": " << report.value(step, nlohmann::json()).dump();
    EXPECT_EQ(report["added"].size(), 2u) << report["list"].dump();
    // The screenshot tool hands the agent a PNG of the placed story.
    const auto& shot = report["screenshot"];
    // The default is true here, so unlike the steps above, a screenshot entry without isError
    // fails.
    EXPECT_FALSE(shot.value("isError", true)) << shot.dump();
    EXPECT_TRUE(shot.value("isPng", false)) << shot.dump();
    EXPECT_GT(shot.value("width", 0), 0);
    EXPECT_GT(shot.value("height", 0), 0);

    // What the person sees of the agent's work: with the window in front the
    // stories render live, white pages of the project's own components on the
    // dark canvas.
    ASSERT_TRUE(test::focusLargestWindow(app.display()));
    std::vector<std::uint8_t> screen;
    double lit = 0;
    // Two small button stories on a 1600 × 1000 screen: white is about half a percent of it.
    constexpr double kLit = 0.004;
    // Tries up to 60 times, half a second apart, so slow pages get about 30 seconds, and stops as
    // soon as enough white is seen.
    for (int attempt = 0; attempt < 60 && lit < kLit; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        screen = app.captureScreen();
        auto image = test::PngImage::decode(screen);
        ASSERT_TRUE(image);
        int white = 0;
        // Reads every fourth pixel both ways: a 1600 × 1000 screen gives 400 × 250 = 100,000
        // samples, of which kLit asks for 400 white ones.
        for (int y = 0; y < image->height(); y += 4)
            for (int x = 0; x < image->width(); x += 4)
                if (test::colourNear(image->pixel(x, y), 255, 255, 255, 8)) ++white;
        lit = white / ((image->width() / 4.0) * (image->height() / 4.0));
    }
    // Kept before the check, so the last screen can be looked at when the stories never appeared.
    test::saveArtifact("agent-built-canvas.png", screen);
    EXPECT_GE(lit, kLit) << "the placed stories are drawn on the canvas";

    auto stopped = runAgent("stop");
    EXPECT_TRUE(stopped.contains("stop") && !stopped["stop"].value("isError", false)) << stopped.dump();

    // Decoded from disk rather than asked of the application, which proves that the save step
    // wrote the work out.
    auto bytes = readFile(saved);
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto built = decodeMorvexDocument(*bytes);
    ASSERT_TRUE(built) << built.error().message;
    int stories = 0, pages = 0;
    for (const auto& item : built->items) {
        if (const auto* story = storyContent(item)) {
            ++stories;
            // Position 0 means the address starts with the scheme, not just that it holds it
            // somewhere.
            EXPECT_EQ(story->baseURL.find("http://"), 0u);
        }
        if (std::holds_alternative<WebPageContent>(item.content)) ++pages;
    }
    EXPECT_EQ(stories, 2);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(built->workspace) << "the saved file holds the project connection";
}

} // namespace
} // namespace morvex
