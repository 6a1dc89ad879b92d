// What the running application holds in memory with a component library's
// stories on its canvas once every preview has rendered: a Storybook project
// of Tailwind-styled components (buttons, cards, alerts, tables, charts, forms)
// served by Storybook itself, a document of one artboard per story, opened in
// the real program on an X server of its own. Reported: the tree's
// proportional set size per kind of process when the previews are ready and
// after a rest, the peak, and the canvas's own counters of stills and views.
//
// `morvex-library-memory-bench [stories [rest-s]]` (defaults: 350 stories,
// 60 s); options (arguments that start with "-") are ignored. Needs Xvfb,
// dbus-run-session and the Storybook peer (tests/peers/install.sh); port
// 7357 must be free.

#include "bench/ApplicationCensus.h"
#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/BenchArguments.h"
#include "bench/LibraryProject.h"
#include "bench/ServedApplication.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/ProcessGroup.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kSampleInterval = std::chrono::seconds(5);
constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr auto kLongestRender = std::chrono::seconds(1200);
// Previews count as ready once nothing changed in their counters this long.
constexpr auto kSettled = std::chrono::seconds(60);
constexpr double kGoalMiB = 1536;
constexpr int kRowLength = 20;

struct Plan {
    int stories = 350;
    int restSeconds = 60;
};

Plan planFrom(int argc, char** argv) {
    Plan plan;
    auto numbers = numberArguments(argc, argv);
    if (numbers.size() > 0 && numbers[0] > 0) plan.stories = numbers[0];
    if (numbers.size() > 1) plan.restSeconds = numbers[1];
    return plan;
}

fs::path writeDocument(const fs::path& home, const fs::path& project,
                       const std::vector<std::string>& storyIDs, const std::string& storybookURL) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Library";
    document.pages = {CanvasPage::initial()};
    for (std::size_t i = 0; i < storyIDs.size(); ++i) {
        double x = static_cast<double>(i % kRowLength) * 460.0;
        double y = static_cast<double>(i / kRowLength) * 380.0;
        document.items.push_back(CanvasNode::make(
            storyIDs[i], x, y, 420, 320, StoryArtboardContent{storybookURL, storyIDs[i], {}, {}, {}}));
    }
    document.workspace =
        WorkspaceConnection{"project", project.string(), std::nullopt, ".", storybookURL, {}};
    auto file = home / "Library.morvex";
    (void)writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty));
    return file;
}

struct PreviewCounters {
    int ready = 0;
    int failed = 0;
    int live = 0;
    bool operator==(const PreviewCounters&) const = default;
};

std::optional<PreviewCounters> previewCounters() {
    try {
        auto resources =
            toolJson(callEndpointTool("canvas_performance", {{"action", "status"}}))["resources"];
        return PreviewCounters{resources.value("readyThumbnails", 0), resources.value("failedThumbnails", 0),
                               resources.value("liveViews", 0)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Samples the tree until the previews are ready and the rest after them is
// over, and prints what it held; false when the application ended first.
bool rest(const ServedApplication& app, std::size_t stories, const Plan& plan) {
    TreeSampler sampler(app, kSampleInterval);
    PreviewCounters last;
    auto lastChange = Clock::now();
    std::optional<double> readyAt;
    double restEnd = 0;
    while (sampler.next()) {
        auto counters = previewCounters().value_or(last);
        if (!(counters == last)) lastChange = Clock::now();
        last = counters;
        std::printf("  %6.0f s %8.0f MiB  stills ready %d, failed %d, live %d\n", app.secondsSinceListened(),
                    mebibytes(sampler.census().totalPssKiB()), counters.ready, counters.failed,
                    counters.live);
        std::fflush(stdout);
        bool allShown = counters.ready + counters.failed + counters.live >= static_cast<int>(stories);
        if (!readyAt && (allShown || Clock::now() - lastChange > kSettled ||
                         Clock::now() - app.listened() > kLongestRender)) {
            readyAt = app.secondsSinceListened();
            printMoment("previews ready", *readyAt, sampler.census());
            restEnd = *readyAt + plan.restSeconds;
        }
        if (readyAt && app.secondsSinceListened() >= restEnd) break;
    }
    if (!app.isRunning()) {
        std::fprintf(stderr, "the application ended before its previews were ready\n");
        return false;
    }
    double mib = mebibytes(sampler.census().totalPssKiB());
    printMoment("after the rest", app.secondsSinceListened(), sampler.census());
    std::printf("  %zu stories: ready after %.0f s, %.0f MiB after a rest of %d s, peak %.0f "
                "MiB; at most %.0f MiB: %s\n",
                stories, readyAt.value_or(0), mib, plan.restSeconds, mebibytes(sampler.peakKiB()), kGoalMiB,
                mib <= kGoalMiB ? "yes" : "no");
    return true;
}

bool measure(const Plan& plan) {
    ScratchFolder home("morvex-library-bench");
    auto project = home.path() / "library";
    int port = 6106;
    auto storybook = startLibraryStorybook(project, plan.stories, port);
    auto storyIDs = storybook ? libraryStoryIDs(port) : std::vector<std::string>();
    if (storyIDs.empty()) {
        std::fprintf(stderr, "the library's Storybook did not list its stories\n");
        return false;
    }
    auto storybookURL = "http://127.0.0.1:" + std::to_string(port);
    auto file = writeDocument(home.path(), project, storyIDs, storybookURL);
    std::printf("%zu stories of a generated Tailwind library, served by Storybook at %s\n", storyIDs.size(),
                storybookURL.c_str());
    std::fflush(stdout);
    auto app = ServedApplication::start(home.path(), file, kLongestStart);
    return app && rest(*app, storyIDs.size(), plan);
}

} // namespace

int main(int argc, char** argv) {
    Plan plan = planFrom(argc, argv);
    if (!endpointPortIsFree()) return 1;
    return measure(plan) ? 0 : 1;
}
