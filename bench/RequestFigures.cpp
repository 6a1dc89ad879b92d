/*
 * Runs a load of requests from several threads and sums up the waits. Each thread collects its own
 * waits, and only after all have been joined are they merged and sorted for the percentiles.
 * Failed requests are counted but add no wait.
 */
#include "bench/RequestFigures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace morvex::bench {

RequestFigures requestFigures(const std::vector<std::vector<double>>& waitsByClient, int failed,
                              double seconds) {
    std::vector<double> all;
    for (const auto& some : waitsByClient)
        all.insert(all.end(), some.begin(), some.end());
    std::ranges::sort(all);
    RequestFigures figures;
    figures.answered = static_cast<int>(all.size());
    figures.failed = failed;
    figures.seconds = seconds;
    if (!all.empty()) {
        // Four waits give index 2, the upper of the middle two.
        figures.p50 = all[all.size() / 2];
        // 200 waits give index 198; with 10 it is index 9, the longest.
        figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

RequestFigures sendFromClients(int clients, int requests,
                               const std::function<Exchange(int client)>& connect) {
    using Clock = std::chrono::steady_clock;
    // Sized before the threads start, so each one appends to its own element without a lock.
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<int> failed = 0;
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int client = 0; client < clients; ++client) {
        // The first clients take the remainder: 10 requests among 3 clients are 4, 3 and 3.
        int share = requests / clients + (client < requests % clients ? 1 : 0);
        threads.emplace_back([&, client, share] {
            // Runs on the client's thread, so connect may be called from several threads at once.
            auto exchange = connect(client);
            for (int k = 0; k < share; ++k) {
                auto began = Clock::now();
                bool answered = exchange();
                auto took = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
                if (!answered)
                    ++failed;
                else
                    latencies[client].push_back(took);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    return requestFigures(latencies, failed, std::chrono::duration<double>(Clock::now() - start).count());
}

} // namespace morvex::bench
