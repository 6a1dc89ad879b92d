/*
 * Reads the memory of a running application at set times and prints it as a table by program name,
 * with one line of the canvas's counters below. TreeSampler paces the readings and keeps the
 * latest one and the peak; the caller hands a reading to printMoment. The memory is looked up by
 * process id while the counters are asked through the MCP endpoint, so a failed answer costs the
 * counters line and leaves the table.
 */
#include "bench/ApplicationCensus.h"

#include "bench/ApplicationEndpoint.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <thread>

namespace morvex::bench {

namespace {

struct KindTotal {
    int count = 0;
    test::CensusProcess pss;
};

// The tree's processes summed by program name.
std::map<std::string, KindTotal> byKind(const test::WebProcessCensus& census) {
    std::map<std::string, KindTotal> kinds;
    for (const auto& process : census.processes) {
        // The first process of a name creates its entry with zeroes, and the map's name order
        // keeps the rows in a steady order from one moment to the next.
        auto& kind = kinds[process.name];
        ++kind.count;
        kind.pss.pssKiB += process.pssKiB;
        kind.pss.pssAnonKiB += process.pssAnonKiB;
        kind.pss.pssFileKiB += process.pssFileKiB;
        kind.pss.pssShmemKiB += process.pssShmemKiB;
    }
    return kinds;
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
        // A counter absent from the resources prints as null instead of ending the line.
        for (const char* counter : kCounters)
            std::printf(" %s=%s", counter,
                        status["resources"].value(counter, nlohmann::json()).dump().c_str());
        std::printf("\n");
    } catch (const std::exception& error) {
        std::printf("    canvas: no answer (%s)\n", error.what());
    }
}

} // namespace

double mebibytes(std::uint64_t kib) {
    // Converting before dividing keeps the fraction: 1536 KiB gives 1.5.
    return static_cast<double>(kib) / 1024;
}

TreeSampler::TreeSampler(const ServedApplication& app, std::chrono::seconds beat)
    : m_app(app), m_beat(beat), m_due(app.listened()) {}

bool TreeSampler::next() {
    // The first reading is due when the endpoint listened, so no beat is added for it: a beat of
    // 10 s gives 0, 10, 20. Counting from the due time, not from now, keeps a slow reading from
    // shifting the later ones.
    if (m_started) m_due += m_beat;
    m_started = true;
    if (!m_app.isRunning()) return false;
    std::this_thread::sleep_until(m_due);
    // Taken before the census, so the time spent reading the tree is not counted in it.
    m_at = m_app.secondsSinceListened();
    m_census = test::WebProcessCensus::take(m_app.pid());
    m_peakKiB = std::max(m_peakKiB, m_census.totalPssKiB());
    return true;
}

void printMoment(const char* moment, double seconds, const test::WebProcessCensus& census) {
    printCensus(moment, seconds, census);
    printCanvasCounters();
}

} // namespace morvex::bench
