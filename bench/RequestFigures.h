#pragma once

#include <functional>
#include <vector>

namespace morvex::bench {

// What a run of requests from several clients came to: how many were answered
// and failed, over how long, and the median and 99th percentile wait.
struct RequestFigures {
    int answered = 0;
    int failed = 0;
    double seconds = 0;
    double p50 = 0;
    double p99 = 0;
    double perSecond() const { return seconds > 0 ? answered / seconds : 0; }
};

// The figures of a run over `seconds`, from each client's waits (in
// milliseconds) for the requests answered and the count of those that failed.
RequestFigures requestFigures(const std::vector<std::vector<double>>& waitsByClient, int failed,
                              double seconds);

// Sends one request and says whether it was answered.
using Exchange = std::function<bool()>;

// `requests` requests shared out among `clients` threads, each timed; a thread
// first takes its exchange from `connect(client)`. Timed as a whole from
// before the threads start until the last has ended.
RequestFigures sendFromClients(int clients, int requests, const std::function<Exchange(int client)>& connect);

} // namespace morvex::bench
