#pragma once

#include "tests/preview/WebProcessCensus.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>

// What the memory benchmarks read of a running application: its process
// tree by kind of process and its canvas's own counters.
namespace morvex::bench {

double mebibytes(std::uint64_t kib);

// The application's own process among this one's descendants.
std::optional<pid_t> applicationProcess();

// Prints the tree's proportional set size, in all and per kind of process.
void printCensus(const char* moment, double seconds, const test::WebProcessCensus& census);

// Prints what the canvas counts of its stills and views, from its own performance tool.
void printCanvasCounters();

// A fresh folder under the temporary folder, named after `prefix`; exits when none can be made.
std::filesystem::path scratchFolder(const char* prefix);

// Polls `done` every 200 ms; false when `longest` passed first.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds longest);

} // namespace morvex::bench
