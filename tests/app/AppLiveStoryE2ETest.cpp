#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/RunningMorvex.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/PngImage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;
using test::spinUntil;

// The project that tests/peers/install.sh installs.
const fs::path kStorybookPeer = morvex::test::sourcePath("tests/peers/storybook");

// A loopback port nothing listens on now.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

std::string describe(const ScreenRect& rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at (" +
           std::to_string(rect.left) + ", " + std::to_string(rect.top) + ")";
}

bool isWhite(test::Rgba pixel) {
    return pixel.r >= 250 && pixel.g >= 250 && pixel.b >= 250;
}

// The largest white rectangle on the screen, if there is one of at least
// 150x100 pixels: the artboard's page. Around the dark canvas and window
// chrome, nothing else on the screen is white.
std::optional<ScreenRect> whitePage(const test::PngImage& image) {
    std::optional<ScreenRect> best, block;
    for (int y = 0; y <= image.height(); ++y) {
        int runStart = 0, bestStart = 0, bestLength = 0;
        for (int x = 0; y < image.height() && x <= image.width(); ++x) {
            if (x < image.width() && isWhite(image.pixel(x, y))) continue;
            if (x - runStart > bestLength) bestStart = runStart, bestLength = x - runStart;
            runStart = x + 1;
        }
        if (bestLength >= 150) {
            if (!block) block = ScreenRect{bestStart, y, bestStart + bestLength, y + 1};
            block->left = std::min(block->left, bestStart);
            block->right = std::max(block->right, bestStart + bestLength);
            block->bottom = y + 1;
            continue;
        }
        if (block && block->height() >= 100 && (!best || block->height() > best->height())) best = block;
        block.reset();
    }
    return best;
}

// Whether the screen shows the Button story in an artboard: a white page
// (the story's padded layout) holding, in its top-left corner only, a filled
// control (a face, not just text) with a dark label. A blank page, a notice,
// a placeholder or a story of text alone does not pass. `seen` says what the
// screen showed.
bool showsStoryButton(const test::PngImage& image, std::string& seen) {
    auto page = whitePage(image);
    if (!page) {
        seen = "no artboard page on the screen";
        return false;
    }
    std::optional<ScreenRect> ink;
    int inked = 0, dark = 0;
    for (int y = page->top; y < page->bottom; ++y)
        for (int x = page->left; x < page->right; ++x) {
            auto pixel = image.pixel(x, y);
            if (isWhite(pixel)) continue;
            ++inked;
            if (std::max({pixel.r, pixel.g, pixel.b}) < 120) ++dark;
            if (!ink) ink = ScreenRect{x, y, x + 1, y + 1};
            ink->left = std::min(ink->left, x);
            ink->right = std::max(ink->right, x + 1);
            ink->bottom = y + 1;
        }
    if (!ink || inked < 100) {
        seen = "the artboard's page (" + describe(*page) + ") shows nothing";
        return false;
    }
    double filled = static_cast<double>(inked) / (ink->width() * ink->height());
    seen = "the artboard's page (" + describe(*page) + ") shows " + std::to_string(inked) + " pixels (" +
           std::to_string(dark) + " dark) over " + describe(*ink) + ", " +
           std::to_string(static_cast<int>(filled * 100)) + "% of it";
    return filled >= 0.6 && dark >= 10 && ink->left - page->left < page->width() / 4 &&
           ink->top - page->top < page->height() / 4 && ink->right <= page->left + page->width() / 2 &&
           ink->bottom <= page->top + page->height() / 2;
}

// Stops the server the service started (its whole process group) when the
// test ends, whether it passed or not.
struct StopsStorybook {
    std::shared_ptr<WorkspaceService> service;
    ~StopsStorybook() {
        if (!service->storybookProcess()) return;
        auto stopped = awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
        EXPECT_TRUE(stopped) << stopped.error().message;
    }
};

TEST(AppLiveStoryE2ETest, TheRunningApplicationShowsARealStoryLiveInAnArtboard) {
    ASSERT_TRUE(fs::exists(kStorybookPeer / "node_modules/.bin/storybook"))
        << "The Storybook peer is not installed: run tests/peers/install.sh";
    test::TempHome home;
    auto repository = test::makePeerRepository(kStorybookPeer);

    GLibMainQueue queue;
    auto fetcher = std::make_shared<StoryIndexFetcher>(queue);
    auto service = WorkspaceService::create({.queue = queue, .indexProbe = fetcher});
    auto connection = awaitResult<WorkspaceConnection>(
        [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
    ASSERT_TRUE(connection) << connection.error().message;
    // A port the system chose, away from the ones other Storybook servers on
    // this machine start from.
    int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    connection->storybookURL = "http://127.0.0.1:" + std::to_string(port);
    test::confirmStartCommand(*connection);
    StopsStorybook stopsStorybook{service};
    auto pid = awaitResult<int>(
        [&](auto done) { service->startStorybook(*connection, repository, std::move(done)); });
    ASSERT_TRUE(pid) << pid.error().message;
    auto ready =
        awaitResult<void>([&](auto done) { service->waitUntilReady(*connection, 120, std::move(done)); });
    ASSERT_TRUE(ready) << ready.error().message << "\n" << service->recentLogOutput();

    std::optional<Result<std::string>> index;
    fetcher->storyIndex(connection->storybookURL,
                        [&](Result<std::string> bytes) { index = std::move(bytes); });
    spinUntil([&] { return index.has_value(); });
    ASSERT_TRUE(*index) << index->error().message;
    std::string storyID;
    auto entries = nlohmann::json::parse(**index).at("entries");
    for (const auto& [id, entry] : entries.items())
        if (entry.value("title", "") == "Components/Button" && entry.value("name", "") == "Primary")
            storyID = id;
    ASSERT_FALSE(storyID.empty()) << "the peer's index lists no primary Button story";

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Live";
    document.pages = {CanvasPage::initial()};
    document.items = {CanvasNode::make("Button", 200, 200, 400, 240,
                                       StoryArtboardContent{connection->storybookURL, storyID, {}, {}, {}})};
    auto file = home.root() / "Live.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));

    test::RunningMorvex app(home.root(), file, {*connection});
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    // Polled, with a deadline generous enough for a slow machine: how soon the
    // story shows is a matter for benchmarks.
    std::vector<std::uint8_t> capture;
    std::string seen = "nothing captured";
    bool shown = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!shown && app.isRunning() && std::chrono::steady_clock::now() < deadline) {
        capture = app.captureScreen();
        auto image = test::PngImage::decode(capture);
        shown = image && showsStoryButton(*image, seen);
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    auto path = test::saveArtifact("app-live-story.png", capture);
    EXPECT_TRUE(shown) << "the artboard never showed the story's button"
                       << (app.isRunning() ? "" : " (the application ended)") << ": " << seen
                       << "\nlast screen: " << path << "\nStorybook: " << service->recentLogOutput();
}

} // namespace
} // namespace morvex
