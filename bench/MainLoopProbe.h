#pragma once

#include <chrono>
#include <cstddef>

namespace morvex::bench {

// How late the running application's main loop is. The endpoint's
// connection thread hands every tool call to the main loop, so the time a
// call of a tool that does not exist takes is the time the loop made it
// wait (plus a connection's few tens of microseconds).
struct MainLoopLateness {
    std::size_t samples = 0;
    double p50 = 0;
    double p99 = 0;
    double worst = 0;
};

inline constexpr auto kMainLoopProbeInterval = std::chrono::milliseconds(20);

// How long one probe through the main loop takes, in milliseconds.
double probeMainLoopOnce();

// A probe falls due every 20 ms, as a timer on the loop would; each is late
// by the time from when it fell due to its answer. While the loop is held,
// the probes that fall due meanwhile are all answered once it lets go.
MainLoopLateness probeMainLoop(std::chrono::seconds span);

} // namespace morvex::bench
