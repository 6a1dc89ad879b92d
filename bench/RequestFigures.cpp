#include "bench/RequestFigures.h"

#include <algorithm>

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
        figures.p50 = all[all.size() / 2];
        figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

} // namespace morvex::bench
