#pragma once

#include "bench/ServedApplication.h"
#include "tests/preview/WebProcessCensus.h"

#include <chrono>
#include <cstdint>

// What the memory benchmarks read of a running application: its process
// tree by kind of process and its canvas's own counters.
namespace morvex::bench {

double mebibytes(std::uint64_t kib);

// The application's process tree, read on a fixed beat from when its
// endpoint listened, and the most it held at any reading.
class TreeSampler {
  public:
    TreeSampler(const ServedApplication& app, std::chrono::seconds beat);

    // Sleeps until the next beat, then reads the tree; false, reading nothing,
    // once the application has ended.
    bool next();
    // When the last reading began, in seconds after the endpoint listened.
    double at() const { return m_at; }
    const test::WebProcessCensus& census() const { return m_census; }
    std::uint64_t peakKiB() const { return m_peakKiB; }

  private:
    const ServedApplication& m_app;
    std::chrono::seconds m_beat;
    ServedApplication::Clock::time_point m_due;
    bool m_started = false;
    double m_at = 0;
    test::WebProcessCensus m_census;
    std::uint64_t m_peakKiB = 0;
};

// Prints the tree's proportional set size, in all and per kind of process,
// then what the canvas counts of its stills and views, from its own
// performance tool.
void printMoment(const char* moment, double seconds, const test::WebProcessCensus& census);

} // namespace morvex::bench
