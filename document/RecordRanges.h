#pragma once

#include "platform/ParallelRanges.h"

#include <algorithm>
#include <cstddef>

namespace morvex {

// A large document's records are read, written, copied and made portable in
// contiguous ranges on several processors at once. Fewer records than this
// per range, and handing the range to a thread costs more than it saves.
inline constexpr std::size_t kRecordsPerRange = 1000;

// How many ranges run at once: more than four gained nothing measurable on
// any of those steps.
inline std::size_t recordRangeCount() {
    return std::min<std::size_t>(4, usableProcessorCount());
}

} // namespace morvex
