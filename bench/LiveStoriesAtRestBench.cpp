// A big canvas of live stories left alone: the Tailwind peer's own stories,
// each placed many times with args of its own, and HTML frames beside them,
// opened in the real program on an X server of its own and then not touched.
// Reported every few seconds: how many previews are ready, the proportional
// set size of the whole process tree, the web processes' share of a core
// since the last reading and the canvas's own figure of their memory; then
// when every preview was ready and what the tree holds and burns at rest.
//
// `morvex-live-stories-bench [stories [frames [rest-s]]]` (defaults: 300
// stories, 50 HTML frames, 120 s); options (arguments that start with "-")
// are ignored. Needs Xvfb, dbus-run-session and the Tailwind peer
// (tests/peers/install.sh); port 7357 must be free. It stops the application
// as soon as one process of its tree passes 6 GiB.

#include "bench/ApplicationCensus.h"
#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/BenchArguments.h"
#include "bench/GeneratedDocument.h"
#include "bench/LibraryProject.h"
#include "bench/ServedApplication.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;

namespace {

constexpr auto kSampleInterval = std::chrono::seconds(5);
constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr double kLongestRenderSeconds = 600;
constexpr double kReadyGoalSeconds = 300;
constexpr double kGoalMiB = 1536;
constexpr double kCpuGoalPercent = 5;
constexpr std::uint64_t kProcessLimitKiB = 6ull * 1024 * 1024;
constexpr int kRowLength = 20;
constexpr const char* kWebProcessName = "WebKitWebProcess";

struct Plan {
    int stories = 300;
    int frames = 50;
    int restSeconds = 120;
};

Plan planFrom(int argc, char** argv) {
    Plan plan;
    auto numbers = numberArguments(argc, argv);
    if (numbers.size() > 0 && numbers[0] > 0) plan.stories = numbers[0];
    if (numbers.size() > 1 && numbers[1] >= 0) plan.frames = numbers[1];
    if (numbers.size() > 2 && numbers[2] >= 0) plan.restSeconds = numbers[2];
    return plan;
}

// The library's stories taken in turn until there are `count` artboards, each
// with a label of its own, so no two artboards show the same page; then the
// HTML frames in rows below them.
fs::path writeDocument(const fs::path& home, const fs::path& project,
                       const std::vector<std::string>& storyIDs, const std::string& storybookURL,
                       const Plan& plan) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Live stories";
    document.pages = {CanvasPage::initial()};
    for (int i = 0; i < plan.stories; ++i) {
        const auto& storyID = storyIDs[static_cast<std::size_t>(i) % storyIDs.size()];
        double x = static_cast<double>(i % kRowLength) * 460.0;
        double y = static_cast<double>(i / kRowLength) * 380.0;
        StringMap args{{"label", "Story " + std::to_string(i)}};
        document.items.push_back(CanvasNode::make(storyID + " " + std::to_string(i), x, y, 420, 320,
                                                  StoryArtboardContent{storybookURL, storyID, args, {}, {}}));
    }
    double framesTop = static_cast<double>((plan.stories + kRowLength - 1) / kRowLength) * 380.0 + 400;
    auto frames = generatedHTMLDocument(plan.frames).items;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].x = static_cast<double>(i % kRowLength) * 460.0;
        frames[i].y = framesTop + static_cast<double>(i / kRowLength) * 380.0;
        document.items.push_back(std::move(frames[i]));
    }
    document.workspace =
        WorkspaceConnection{"project", project.string(), std::nullopt, ".", storybookURL, {}};
    auto file = home / "LiveStories.morvex";
    (void)writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty));
    return file;
}

struct CanvasFigures {
    int ready = 0;
    int failed = 0;
    int live = 0;
    int webProcessMiB = -1;
};

std::optional<CanvasFigures> canvasFigures() {
    try {
        auto resources =
            toolJson(callEndpointTool("canvas_performance", {{"action", "status"}}))["resources"];
        return CanvasFigures{resources.value("readyThumbnails", 0), resources.value("failedThumbnails", 0),
                             resources.value("liveViews", 0), resources.value("webProcessPssMiB", -1)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Clock ticks a process has run, in user and kernel mode, from /proc/<pid>/stat; 0 once it is gone.
long long cpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoll(field);
        if (index == 15) system = std::stoll(field);
    }
    return user + system;
}

// The web processes' use of a core between two readings, in percent.
class WebProcessLoad {
  public:
    double sample(const test::WebProcessCensus& census, double seconds) {
        std::map<pid_t, long long> now;
        long long spent = 0;
        for (const auto& process : census.processes) {
            if (process.name != kWebProcessName) continue;
            auto ticks = cpuTicks(process.pid);
            now[process.pid] = ticks;
            auto before = m_ticks.find(process.pid);
            spent += ticks - (before == m_ticks.end() ? 0 : before->second);
        }
        double elapsed = seconds - m_seconds;
        bool first = std::exchange(m_first, false);
        m_ticks = std::move(now);
        m_seconds = seconds;
        // The first reading only sets the baseline: the processes ran before it.
        if (first || elapsed <= 0) return 0;
        return 100.0 * static_cast<double>(spent) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
    }

  private:
    std::map<pid_t, long long> m_ticks;
    double m_seconds = 0;
    bool m_first = true;
};

std::uint64_t largestProcessKiB(const test::WebProcessCensus& census) {
    std::uint64_t largest = 0;
    for (const auto& process : census.processes)
        largest = std::max(largest, process.pssKiB);
    return largest;
}

std::uint64_t webProcessesKiB(const test::WebProcessCensus& census) {
    std::uint64_t total = 0;
    for (const auto& process : census.processes)
        if (process.name == kWebProcessName) total += process.pssKiB;
    return total;
}

// Samples the tree until every preview is ready and the rest after that is
// over, and prints what it held; false when the application ended or grew
// past the limit first.
bool rest(const ServedApplication& app, int items, const Plan& plan) {
    TreeSampler sampler(app, kSampleInterval);
    WebProcessLoad load;
    CanvasFigures last;
    std::optional<double> readyAt;
    double restCpuSum = 0;
    int restSamples = 0;
    std::printf("  %6s %9s %9s %7s %6s %6s %6s %11s\n", "time", "tree MiB", "web MiB", "web CPU", "ready",
                "failed", "live", "canvas says");
    while (sampler.next()) {
        const auto& census = sampler.census();
        double cpu = load.sample(census, sampler.at());
        last = canvasFigures().value_or(last);
        std::printf("  %5.0fs %9.0f %9.0f %6.0f%% %6d %6d %6d %7d MiB\n", sampler.at(),
                    mebibytes(census.totalPssKiB()), mebibytes(webProcessesKiB(census)), cpu, last.ready,
                    last.failed, last.live, last.webProcessMiB);
        std::fflush(stdout);
        if (largestProcessKiB(census) > kProcessLimitKiB) {
            std::printf("  a process passed 6 GiB: stopped\n");
            return false;
        }
        if (readyAt) {
            restCpuSum += cpu;
            ++restSamples;
        }
        bool allReady = last.ready + last.failed >= items;
        if (!readyAt && (allReady || sampler.at() > kLongestRenderSeconds)) {
            readyAt = sampler.at();
            printMoment(allReady ? "every preview ready" : "gave up waiting for the previews", *readyAt,
                        census);
        }
        if (readyAt && sampler.at() >= *readyAt + plan.restSeconds) break;
    }
    if (!app.isRunning() || !readyAt) {
        std::fprintf(stderr, "the application ended before its previews were ready\n");
        return false;
    }
    const auto& census = sampler.census();
    double mib = mebibytes(census.totalPssKiB());
    double cpu = restSamples ? restCpuSum / restSamples : 0;
    bool allReady = last.ready + last.failed >= items;
    printMoment("after the rest", sampler.at(), census);
    std::printf(
        "  %d stories and %d HTML frames: %s after %.0f s (goal %.0f s: %s); at rest %.0f MiB (goal "
        "%.0f: %s), peak %.0f MiB; web processes %.1f %% of a core at rest (goal %.0f: %s); the canvas "
        "counts %d MiB of web processes, /proc %.0f\n",
        plan.stories, plan.frames, allReady ? "all ready" : "not all ready", *readyAt, kReadyGoalSeconds,
        allReady && *readyAt <= kReadyGoalSeconds ? "yes" : "no", mib, kGoalMiB,
        mib <= kGoalMiB ? "yes" : "no", mebibytes(sampler.peakKiB()), cpu, kCpuGoalPercent,
        cpu < kCpuGoalPercent ? "yes" : "no", last.webProcessMiB, mebibytes(webProcessesKiB(census)));
    return true;
}

bool measure(const Plan& plan) {
    ScratchFolder home("morvex-live-stories-bench");
    auto project = home.path() / "library";
    int port = 6107;
    auto storybook = startPeerStorybook(project, port);
    auto storyIDs = storybook ? libraryStoryIDs(port) : std::vector<std::string>();
    if (storyIDs.empty()) {
        std::fprintf(stderr, "the Tailwind peer's Storybook did not list its stories\n");
        return false;
    }
    auto storybookURL = "http://127.0.0.1:" + std::to_string(port);
    auto file = writeDocument(home.path(), project, storyIDs, storybookURL, plan);
    std::printf(
        "%d artboards of the Tailwind peer's %zu stories and %d HTML frames, served by Storybook at %s\n",
        plan.stories, storyIDs.size(), plan.frames, storybookURL.c_str());
    std::fflush(stdout);
    auto app = ServedApplication::start(home.path(), file, kLongestStart);
    return app && rest(*app, plan.stories + plan.frames, plan);
}

} // namespace

int main(int argc, char** argv) {
    Plan plan = planFrom(argc, argv);
    if (!endpointPortIsFree()) return 1;
    return measure(plan) ? 0 : 1;
}
