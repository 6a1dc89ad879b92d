#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

// Node's own JSON reading and writing of a file, timed by Node itself, for
// benchmarks that set our readers and writers beside it in the same run.
// Each phase has its wall-clock time and the processor time Node's process
// spent (its helper threads included), in milliseconds: on a machine others
// are busy on, processor time is the fairer figure.
struct NodeJsonTimes {
    struct Phase {
        double wallMs = 0;
        double cpuMs = 0;
    };
    // readFileSync + JSON.parse.
    Phase open;
    // JSON.stringify (two-blank indent) + write to a temporary, fsync,
    // rename: the same steps a save of ours takes.
    Phase save;
    // JSON.parse of text already in memory.
    Phase parse;
    // JSON.stringify (two-blank indent) alone.
    Phase stringify;
};

// The mean of `repetitions` runs after two unmeasured ones (Node compiles its
// hot code first); nothing when Node is missing or fails.
std::optional<NodeJsonTimes> nodeJsonTimes(const std::filesystem::path& file, int repetitions);

// Runs `body` for every iteration and sets beside the mean times how many
// times faster it is than Node's `node`, by the clock and by processor time.
template <typename Body>
void timedAgainstNode(benchmark::State& state, std::optional<NodeJsonTimes::Phase> node, Body body) {
    auto wallStart = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    for (auto _ : state)
        body();
    std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (!node || state.iterations() == 0) return;
    auto iterations = static_cast<double>(state.iterations());
    state.counters["node_ms"] = node->wallMs;
    state.counters["node_cpu_ms"] = node->cpuMs;
    state.counters["x_node"] = node->wallMs / (wall.count() / iterations);
    state.counters["x_node_cpu"] = node->cpuMs / (cpuMs / iterations);
}
