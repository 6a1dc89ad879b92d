#include "bench/ApplicationCensus.h"

#include "bench/ApplicationEndpoint.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace morvex::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kApplicationName = "morvex";

struct KindTotal {
    int count = 0;
    test::CensusProcess pss;
};

// The tree's processes summed by program name.
std::map<std::string, KindTotal> byKind(const test::WebProcessCensus& census) {
    std::map<std::string, KindTotal> kinds;
    for (const auto& process : census.processes) {
        auto& kind = kinds[process.name];
        ++kind.count;
        kind.pss.pssKiB += process.pssKiB;
        kind.pss.pssAnonKiB += process.pssAnonKiB;
        kind.pss.pssFileKiB += process.pssFileKiB;
        kind.pss.pssShmemKiB += process.pssShmemKiB;
    }
    return kinds;
}

} // namespace

double mebibytes(std::uint64_t kib) {
    return static_cast<double>(kib) / 1024;
}

std::optional<pid_t> applicationProcess() {
    for (const auto& process : test::WebProcessCensus::take(getpid()).processes)
        if (process.name == kApplicationName) return process.pid;
    return std::nullopt;
}

void printCensus(const char* moment, double seconds, const test::WebProcessCensus& census) {
    std::printf("  %s, %.0f s after the endpoint listened: %.0f MiB PSS in all\n", moment, seconds,
                mebibytes(census.totalPssKiB()));
    std::printf("    %-22s %5s %9s %9s %9s %9s\n", "process", "count", "PSS MiB", "anon", "file", "shmem");
    for (const auto& [name, kind] : byKind(census))
        std::printf("    %-22s %5d %9.1f %9.1f %9.1f %9.1f\n", name.c_str(), kind.count,
                    mebibytes(kind.pss.pssKiB), mebibytes(kind.pss.pssAnonKiB),
                    mebibytes(kind.pss.pssFileKiB), mebibytes(kind.pss.pssShmemKiB));
}

void printCanvasCounters() {
    static const char* kCounters[] = {"thumbnailViews",    "readyThumbnails",    "failedThumbnails",
                                      "thumbnailPixelMiB", "thumbnailBudgetMiB", "spilledThumbnails",
                                      "liveViews",         "activeBrowsers",     "pooledBrowsers",
                                      "staticHTMLViews",   "detailViews",        "cachedHTMLKiB"};
    try {
        auto status = toolJson(callEndpointTool("canvas_performance", {{"action", "status"}}));
        std::printf("    canvas:");
        for (const char* counter : kCounters)
            std::printf(" %s=%s", counter,
                        status["resources"].value(counter, nlohmann::json()).dump().c_str());
        std::printf("\n");
    } catch (const std::exception& error) {
        std::printf("    canvas: no answer (%s)\n", error.what());
    }
}

fs::path scratchFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds longest) {
    auto deadline = std::chrono::steady_clock::now() + longest;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

} // namespace morvex::bench
