// What a very large page costs the running application once it has opened
// and is left alone, and what stays after it goes. The application starts
// on a small page of HTML frames and settles; an agent then opens a page of
// 100,000 HTML frames in the same tab through the endpoint (canvas_open).
// From its answer on, for 60 s, the main thread's processor time is read
// every 10 s and `documents_list` is called four times a second, as an
// agent polling the application would; reported are the main thread's share
// of a core over the rest and each 10 s of it, and the calls' p50, p99 and
// worst. The small page then replaces the large one in the tab, and the
// application's resident memory after that (shown 2, 5 and 10 s on, and
// set beside what it held before the large page came 20 s on).
//
// `morvex-large-page-rest-bench [items [rest-s]]` (defaults: 100,000 and
// 60 s); options (arguments that start with "-") are ignored. Needs Xvfb and
// dbus-run-session; port 7357 must be free.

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
#include <thread>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSmallItems = 20;
constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr auto kSmallSettling = std::chrono::seconds(15);
constexpr auto kCpuBeat = std::chrono::seconds(10);
constexpr auto kListInterval = std::chrono::milliseconds(250);
constexpr auto kMemorySettling = std::chrono::seconds(20);
constexpr double kGoalCpuShare = 0.02;
constexpr double kGoalListP99Ms = 16;
constexpr double kGoalMemoryMiB = 100;

bool writeDocument(const fs::path& file, int items) {
    auto text = encodeMorvexDocument(generatedHTMLDocument(items), DocumentLayout::pretty);
    return text && writeFileAtomically(file, *text);
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

double openInTab(const fs::path& file) {
    return callEndpointTool("canvas_open", {{"path", file.string()}}).milliseconds;
}

// The rest after the large page opened: the main thread's share of a core
// and how long documents_list takes; false when the application ended.
bool rest(const ServedApplication& app, std::chrono::seconds span) {
    CpuShare whole(app.pid(), mainThreadCpuSeconds);
    CpuShare beat(app.pid(), mainThreadCpuSeconds);
    std::vector<double> lists;
    auto start = Clock::now(), end = start + span, nextBeat = start + kCpuBeat;
    for (auto due = start; due < end; due += kListInterval) {
        std::this_thread::sleep_until(due);
        if (!app.isRunning()) return false;
        lists.push_back(callEndpointTool("documents_list", nlohmann::json::object()).milliseconds);
        if (Clock::now() >= nextBeat) {
            auto share = beat.next();
            std::printf("  %4.0f s  main thread %5.1f %% of a core\n",
                        std::chrono::duration<double>(Clock::now() - start).count(), 100 * share.value_or(0));
            std::fflush(stdout);
            nextBeat += kCpuBeat;
        }
    }
    auto share = whole.next();
    if (!share) return false;
    double p99 = percentile(lists, 0.99);
    std::printf("  at rest for %lld s: main thread %.1f %% of a core (goal under %.0f %%): %s\n",
                static_cast<long long>(span.count()), 100 * *share, 100 * kGoalCpuShare,
                *share < kGoalCpuShare ? "yes" : "no");
    std::printf(
        "  documents_list, %zu calls: p50 %.1f ms, p99 %.1f ms, worst %.1f ms (goal p99 at most %.0f ms): "
        "%s\n",
        lists.size(), percentile(lists, 0.5), p99, percentile(lists, 1), kGoalListP99Ms,
        p99 <= kGoalListP99Ms ? "yes" : "no");
    return true;
}

bool measure(int items, std::chrono::seconds span) {
    ScratchFolder home("morvex-large-rest-bench");
    auto small = home.path() / "Small.morvex", large = home.path() / "Large.morvex";
    if (!writeDocument(small, kSmallItems) || !writeDocument(large, items)) {
        std::fprintf(stderr, "cannot write the documents under %s\n", home.path().c_str());
        return false;
    }
    std::printf("%d HTML frames (%.1f MB file) after %d, at rest for %lld s\n", items,
                static_cast<double>(fs::file_size(large)) / 1e6, kSmallItems,
                static_cast<long long>(span.count()));
    std::fflush(stdout);
    auto app = ServedApplication::start(home.path(), small, kLongestStart);
    if (!app) return false;
    std::this_thread::sleep_for(kSmallSettling);
    auto before = residentMiB(app->pid());
    try {
        std::printf("  resident before the large page: %.0f MiB\n", before.value_or(0));
        std::printf("  canvas_open of %d frames answered in %.0f ms\n", items, openInTab(large));
        std::fflush(stdout);
        auto withLarge = residentMiB(app->pid());
        if (!rest(*app, span)) {
            std::fprintf(stderr, "the application ended while it rested\n");
            return false;
        }
        std::printf("  resident with the large page: %.0f MiB after opening, %.0f MiB after the rest\n",
                    withLarge.value_or(0), residentMiB(app->pid()).value_or(0));
        std::printf("  canvas_open of %d frames answered in %.0f ms\n", kSmallItems, openInTab(small));
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the endpoint failed: %s\n", error.what());
        return false;
    }
    auto replaced = Clock::now();
    for (auto glance : {std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10)}) {
        std::this_thread::sleep_until(replaced + glance);
        std::printf("  resident %lld s after the small page replaced it: %.0f MiB\n",
                    static_cast<long long>(glance.count()), residentMiB(app->pid()).value_or(0));
    }
    std::this_thread::sleep_until(replaced + kMemorySettling);
    auto after = residentMiB(app->pid());
    if (!before || !after) return false;
    std::printf("  resident %lld s after the small page replaced it: %.0f MiB, %+.0f MiB against before "
                "(goal within %.0f MiB): %s\n",
                static_cast<long long>(kMemorySettling.count()), *after, *after - *before, kGoalMemoryMiB,
                *after - *before <= kGoalMemoryMiB ? "yes" : "no");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    auto numbers = numberArguments(argc, argv);
    int items = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 100'000;
    auto span = std::chrono::seconds(numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 60);
    if (!endpointPortIsFree()) return 1;
    return measure(items, span) ? 0 : 1;
}
