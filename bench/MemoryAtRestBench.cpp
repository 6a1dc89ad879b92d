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
#include "bench/GeneratedDocument.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/preview/WebProcessCensus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') numbers.push_back(std::atoi(argv[i]));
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

// Opens `items` frames, rests, and prints what the tree held; false when the application failed.
bool measure(int items, const RestPlan& plan) {
    auto home = bench::scratchFolder("morvex-rest-bench");
    auto file = home / "Rest.morvex";
    auto text = encodeMorvexDocument(bench::generatedHTMLDocument(items), DocumentLayout::pretty);
    if (!text || !writeFileAtomically(file, *text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("%d HTML frames (%.1f MB file), rests of %d s and %d s\n", items,
                static_cast<double>(fs::file_size(file)) / 1e6, plan.firstRestSeconds,
                plan.secondRestSeconds);
    std::fflush(stdout);
    bool measured = false;
    {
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
            std::vector<Sample> second;
            std::uint64_t peakKiB = 0;
            test::WebProcessCensus census;
            double firstEnd = plan.firstRestSeconds, end = firstEnd + plan.secondRestSeconds;
            bool firstReported = false;
            for (auto due = listened; app.isRunning(); due += kSampleInterval) {
                std::this_thread::sleep_until(due);
                double at = secondsSince();
                census = test::WebProcessCensus::take(*pid);
                double mib = mebibytes(census.totalPssKiB());
                peakKiB = std::max(peakKiB, census.totalPssKiB());
                std::printf("  %6.0f s %8.0f MiB\n", at, mib);
                std::fflush(stdout);
                if (!firstReported && at >= firstEnd) {
                    printCensus("first rest", at, census);
                    printCanvasCounters();
                    firstReported = true;
                }
                if (firstReported) second.push_back({at, mib});
                if (at >= end) break;
            }
            if (!app.isRunning()) {
                std::fprintf(stderr, "the application ended while it rested\n");
            } else {
                printCensus("second rest", secondsSince(), census);
                printCanvasCounters();
                double first = second.empty() ? 0 : second.front().mib;
                double last = mebibytes(census.totalPssKiB());
                std::printf(
                    "  %d frames: %.0f MiB after the first rest, %.0f MiB after the second, peak %.0f MiB; "
                    "slope over the second rest %+.1f MiB/min; at most %.0f MiB at both: %s\n",
                    items, first, last, mebibytes(peakKiB), slopePerMinute(second), kGoalMiB,
                    std::max(first, last) <= kGoalMiB ? "yes" : "no");
                measured = true;
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    RestPlan plan = planFrom(argc, argv);
    if (test::loopbackPortAccepts()) {
        std::fprintf(stderr, "something already listens on 127.0.0.1:7357\n");
        return 1;
    }
    int status = 0;
    for (int items : plan.sizes)
        if (!measure(items, plan)) status = 1;
    return status;
}
