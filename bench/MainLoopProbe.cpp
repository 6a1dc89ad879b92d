/*
 * Times small tool calls to the application on a fixed loopback port and turns repeated ones into
 * lateness figures. Probes run one after another on the calling thread, and each wait counts from
 * a scheduled time, not from the send, so a long stall weighs once for each interval it covers.
 */
#include "bench/MainLoopProbe.h"

#include "tests/mcp/LoopbackClient.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace morvex::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kProbedPort = 7357;

} // namespace

double probeMainLoopOnce() {
    static const std::string request = test::mcpPostRequest(
        kProbedPort, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"main_loop_probe"}})");
    auto start = Clock::now();
    (void)test::exchangeBytes(kProbedPort, {.pieces = {request}});
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

MainLoopLateness probeMainLoop(std::chrono::seconds span) {
    std::vector<double> waits;
    auto end = Clock::now() + span;
    auto late = [](Clock::time_point due, Clock::time_point answered) {
        return std::chrono::duration<double, std::milli>(answered - due).count();
    };
    for (auto due = Clock::now(); due < end;) {
        std::this_thread::sleep_until(due);
        probeMainLoopOnce();
        auto answered = Clock::now();
        // An answer 50 ms after `due` adds waits of 50, 30 and 10 ms; the next probe falls due at
        // 60.
        for (; due < answered; due += kMainLoopProbeInterval)
            waits.push_back(late(due, answered));
    }
    std::sort(waits.begin(), waits.end());
    // The index is cut down to a whole number: of 100 sorted waits, 0.99 picks index 98.
    auto at = [&](double share) { return waits[static_cast<std::size_t>(share * (waits.size() - 1))]; };
    return {waits.size(), at(0.5), at(0.99), waits.back()};
}

} // namespace morvex::bench
