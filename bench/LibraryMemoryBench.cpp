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
#include "bench/LibraryProject.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/ProcessGroup.h"
#include "tests/app/RunningMorvex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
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
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') numbers.push_back(std::atoi(argv[i]));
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

bool measure(const Plan& plan) {
    auto home = scratchFolder("morvex-library-bench");
    auto project = home / "library";
    int port = 6106;
    bool measured = false;
    {
        auto storybook = startLibraryStorybook(project, plan.stories, port);
        auto storyIDs = storybook ? libraryStoryIDs(port) : std::vector<std::string>();
        if (storyIDs.empty()) {
            std::fprintf(stderr, "the library's Storybook did not list its stories\n");
        } else {
            auto storybookURL = "http://127.0.0.1:" + std::to_string(port);
            auto file = writeDocument(home, project, storyIDs, storybookURL);
            std::printf("%zu stories of a generated Tailwind library, served by Storybook at %s\n",
                        storyIDs.size(), storybookURL.c_str());
            std::fflush(stdout);
            test::RunningMorvex app(home, file);
            std::optional<pid_t> pid;
            if (app.display().empty() ||
                !waitFor([&] { return test::loopbackPortAccepts() && (pid = applicationProcess()); },
                         kLongestStart)) {
                std::fprintf(stderr, "the application never served its endpoint\n");
            } else {
                auto listened = Clock::now();
                auto secondsSince = [&] {
                    return std::chrono::duration<double>(Clock::now() - listened).count();
                };
                std::uint64_t peakKiB = 0;
                test::WebProcessCensus census;
                PreviewCounters last;
                auto lastChange = Clock::now();
                std::optional<double> readyAt;
                double restEnd = 0;
                for (auto due = listened; app.isRunning(); due += kSampleInterval) {
                    std::this_thread::sleep_until(due);
                    census = test::WebProcessCensus::take(*pid);
                    peakKiB = std::max(peakKiB, census.totalPssKiB());
                    auto counters = previewCounters().value_or(last);
                    if (!(counters == last)) lastChange = Clock::now();
                    last = counters;
                    std::printf("  %6.0f s %8.0f MiB  stills ready %d, failed %d, live %d\n", secondsSince(),
                                mebibytes(census.totalPssKiB()), counters.ready, counters.failed,
                                counters.live);
                    std::fflush(stdout);
                    bool allShown =
                        counters.ready + counters.failed + counters.live >= static_cast<int>(storyIDs.size());
                    if (!readyAt && (allShown || Clock::now() - lastChange > kSettled ||
                                     Clock::now() - listened > kLongestRender)) {
                        readyAt = secondsSince();
                        printCensus("previews ready", *readyAt, census);
                        printCanvasCounters();
                        restEnd = *readyAt + plan.restSeconds;
                    }
                    if (readyAt && secondsSince() >= restEnd) break;
                }
                if (!app.isRunning()) {
                    std::fprintf(stderr, "the application ended before its previews were ready\n");
                } else {
                    double mib = mebibytes(census.totalPssKiB());
                    printCensus("after the rest", secondsSince(), census);
                    printCanvasCounters();
                    std::printf("  %zu stories: ready after %.0f s, %.0f MiB after a rest of %d s, peak %.0f "
                                "MiB; at most %.0f MiB: %s\n",
                                storyIDs.size(), readyAt.value_or(0), mib, plan.restSeconds,
                                mebibytes(peakKiB), kGoalMiB, mib <= kGoalMiB ? "yes" : "no");
                    measured = true;
                }
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    Plan plan = planFrom(argc, argv);
    if (test::loopbackPortAccepts()) {
        std::fprintf(stderr, "something already listens on 127.0.0.1:7357\n");
        return 1;
    }
    return measure(plan) ? 0 : 1;
}
