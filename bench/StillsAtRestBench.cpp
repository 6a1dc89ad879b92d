// What the running application spends on processor time while a page of
// 10,000 HTML frames, opened with it, is left alone: every 10 s, the share
// of a core its main thread, its own process and its whole tree (with the
// web processes that make the stills) used since the last reading, and at
// the end what the canvas counts of its stills. The goal is under 5 % of a
// core for the tree once two minutes have passed.
//
// `morvex-stills-rest-bench [items [rest-s]]` (defaults: 10,000 and 180 s);
// options (arguments that start with "-") are ignored. Needs Xvfb and
// dbus-run-session; port 7357 must be free.

#include "bench/ApplicationCensus.h"
#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/BenchArguments.h"
#include "bench/GeneratedDocument.h"
#include "bench/ProcessCpu.h"
#include "bench/ServedApplication.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;

namespace {

constexpr auto kBeat = std::chrono::seconds(10);
constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr double kSettledAfterSeconds = 120;
constexpr double kGoalShare = 0.05;

// The canvas's own count of stills with a picture, and of those waiting on disk.
std::string stillCounts() {
    try {
        auto resources =
            toolJson(callEndpointTool("canvas_performance", {{"action", "status"}}))["resources"];
        return std::to_string(resources.value("readyThumbnails", 0)) + " ready, " +
               std::to_string(resources.value("spilledThumbnails", 0)) + " on disk";
    } catch (const std::exception&) {
        return "no answer";
    }
}

bool rest(const ServedApplication& app, std::chrono::seconds span) {
    CpuShare main(app.pid(), mainThreadCpuSeconds), process(app.pid(), processCpuSeconds),
        tree(app.pid(), treeCpuSeconds);
    double worstSettled = 0;
    std::printf("  %6s %12s %12s %12s   (%% of a core)   stills\n", "s", "main thread", "application",
                "whole tree");
    for (auto due = app.listened() + kBeat;; due += kBeat) {
        std::this_thread::sleep_until(due);
        auto mainShare = main.next(), processShare = process.next(), treeShare = tree.next();
        if (!mainShare || !processShare || !treeShare) {
            std::fprintf(stderr, "the application ended while it rested\n");
            return false;
        }
        double at = app.secondsSinceListened();
        std::printf("  %6.0f %12.1f %12.1f %12.1f   %s\n", at, 100 * *mainShare, 100 * *processShare,
                    100 * *treeShare, stillCounts().c_str());
        std::fflush(stdout);
        // A reading counts once all of its beat lies past the settling time.
        if (at - std::chrono::duration<double>(kBeat).count() >= kSettledAfterSeconds)
            worstSettled = std::max(worstSettled, *treeShare);
        if (at >= std::chrono::duration<double>(span).count()) break;
    }
    printMoment("at the end", app.secondsSinceListened(), test::WebProcessCensus::take(app.pid()));
    std::printf("  most of the tree after %.0f s: %.1f %% of a core (goal under %.0f %%): %s\n",
                kSettledAfterSeconds, 100 * worstSettled, 100 * kGoalShare,
                worstSettled < kGoalShare ? "yes" : "no");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    auto numbers = numberArguments(argc, argv);
    int items = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 10'000;
    auto span = std::chrono::seconds(numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 180);
    if (!endpointPortIsFree()) return 1;
    ScratchFolder home("morvex-stills-rest-bench");
    auto file = home.path() / "Stills.morvex";
    auto text = encodeMorvexDocument(generatedHTMLDocument(items), DocumentLayout::pretty);
    if (!text || !writeFileAtomically(file, *text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%d HTML frames at rest for %lld s, processor time every %lld s\n", items,
                static_cast<long long>(span.count()), static_cast<long long>(kBeat.count()));
    auto app = ServedApplication::start(home.path(), file, kLongestStart);
    return app && rest(*app, span) ? 0 : 1;
}
