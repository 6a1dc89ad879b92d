// What the running application holds in memory while a large canvas rests:
// a document of 3,000 and one of 10,000 HTML frames, each opened in the real
// program on an X server of its own and then left alone. The proportional
// set size of the application and every process it started (its web and
// network processes) is read from /proc every few seconds; reported are the
// figures per kind of process at the end of a first rest and of a second,
// the slope over the second, and what the canvas's own counters say about
// its stills and live views at both moments.
//
// `morvex-memory-at-rest-bench [items [first-rest-s [second-rest-s]]]`
// (defaults: both sizes, 300 s and 300 s); options (arguments that start
// with "-") are ignored. Needs Xvfb and dbus-run-session; port 7357 must be free.

#include "bench/ApplicationCensus.h"
#include "bench/ApplicationStart.h"
#include "bench/BenchArguments.h"
#include "bench/GeneratedDocument.h"
#include "bench/ServedApplication.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;

namespace {

constexpr auto kSampleInterval = std::chrono::seconds(5);
constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr double kGoalMiB = 1536;

struct RestPlan {
    std::vector<int> sizes{3'000, 10'000};
    int firstRestSeconds = 300;
    int secondRestSeconds = 300;
};

RestPlan planFrom(int argc, char** argv) {
    RestPlan plan;
    auto numbers = numberArguments(argc, argv);
    if (numbers.size() > 0 && numbers[0] > 0) plan.sizes = {numbers[0]};
    if (numbers.size() > 1) plan.firstRestSeconds = numbers[1];
    if (numbers.size() > 2) plan.secondRestSeconds = numbers[2];
    return plan;
}

struct Sample {
    double seconds = 0;
    double mib = 0;
};

// Least squares over the samples: MiB per minute.
double slopePerMinute(const std::vector<Sample>& samples) {
    if (samples.size() < 2) return 0;
    double n = static_cast<double>(samples.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& sample : samples) {
        sx += sample.seconds;
        sy += sample.mib;
        sxx += sample.seconds * sample.seconds;
        sxy += sample.seconds * sample.mib;
    }
    double denominator = n * sxx - sx * sx;
    return denominator == 0 ? 0 : (n * sxy - sx * sy) / denominator * 60;
}

// Samples the tree through both rests and prints what it held; false when
// the application ended first.
bool rest(const ServedApplication& app, int items, const RestPlan& plan) {
    std::vector<Sample> second;
    TreeSampler sampler(app, kSampleInterval);
    double firstEnd = plan.firstRestSeconds, end = firstEnd + plan.secondRestSeconds;
    bool firstReported = false;
    while (sampler.next()) {
        double at = sampler.at();
        double mib = mebibytes(sampler.census().totalPssKiB());
        std::printf("  %6.0f s %8.0f MiB\n", at, mib);
        std::fflush(stdout);
        if (!firstReported && at >= firstEnd) {
            printMoment("first rest", at, sampler.census());
            firstReported = true;
        }
        if (firstReported) second.push_back({at, mib});
        if (at >= end) break;
    }
    if (!app.isRunning()) {
        std::fprintf(stderr, "the application ended while it rested\n");
        return false;
    }
    printMoment("second rest", app.secondsSinceListened(), sampler.census());
    double first = second.empty() ? 0 : second.front().mib;
    double last = mebibytes(sampler.census().totalPssKiB());
    std::printf("  %d frames: %.0f MiB after the first rest, %.0f MiB after the second, peak %.0f MiB; "
                "slope over the second rest %+.1f MiB/min; at most %.0f MiB at both: %s\n",
                items, first, last, mebibytes(sampler.peakKiB()), slopePerMinute(second), kGoalMiB,
                std::max(first, last) <= kGoalMiB ? "yes" : "no");
    return true;
}

// Opens `items` frames, rests, and prints what the tree held; false when the application failed.
bool measure(int items, const RestPlan& plan) {
    ScratchFolder home("morvex-rest-bench");
    auto file = home.path() / "Rest.morvex";
    auto text = encodeMorvexDocument(generatedHTMLDocument(items), DocumentLayout::pretty);
    if (!text || !writeFileAtomically(file, *text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("%d HTML frames (%.1f MB file), rests of %d s and %d s\n", items,
                static_cast<double>(fs::file_size(file)) / 1e6, plan.firstRestSeconds,
                plan.secondRestSeconds);
    std::fflush(stdout);
    auto app = ServedApplication::start(home.path(), file, kLongestStart);
    return app && rest(*app, items, plan);
}

} // namespace

int main(int argc, char** argv) {
    RestPlan plan = planFrom(argc, argv);
    if (!endpointPortIsFree()) return 1;
    int status = 0;
    for (int items : plan.sizes)
        if (!measure(items, plan)) status = 1;
    return status;
}
