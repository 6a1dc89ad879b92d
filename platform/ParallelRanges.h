#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace morvex {

// How many processors this process may run on (its affinity), at least one.
std::size_t usableProcessorCount();

// Splits [0, count) into at most `maxRanges` contiguous ranges of at least
// `minimumPerRange` indices each, in ascending order, and runs
// `run(range, begin, end)` for every range at once, on the calling thread and
// on threads kept for this; when those are busy the calling thread runs more
// ranges itself. Returns once all have finished; an exception thrown by any
// range is rethrown here (the lowest range's first). Returns the number of
// ranges used. Any thread, including inside another call's range.
std::size_t
runInRanges(std::size_t count, std::size_t maxRanges, std::size_t minimumPerRange,
            const std::function<void(std::size_t range, std::size_t begin, std::size_t end)>& run);

// A copy of `source`, its elements copied in up to `maxRanges` ranges of at
// least `minimumPerRange` at once. Copying a large document's records one
// after another held up every save.
template <typename T>
std::vector<T> copiedInRanges(const std::vector<T>& source, std::size_t maxRanges,
                              std::size_t minimumPerRange) {
    if (source.size() < 2 * minimumPerRange || maxRanges < 2) return source;
    std::vector<T> copy(source.size());
    runInRanges(source.size(), maxRanges, minimumPerRange,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    std::copy(source.begin() + static_cast<std::ptrdiff_t>(begin),
                              source.begin() + static_cast<std::ptrdiff_t>(end),
                              copy.begin() + static_cast<std::ptrdiff_t>(begin));
                });
    return copy;
}

} // namespace morvex
