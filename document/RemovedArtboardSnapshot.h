#pragma once

#include "document/CanvasRecords.h"

#include <cstddef>
#include <vector>

namespace morvex {

// What undo needs to put one removed artboard back where it was.
struct RemovedArtboardSnapshot {
    // Whole, with its own `pageID`.
    CanvasNode item;
    // Its position in its page's drawing order at removal.
    std::size_t index = 0;
    // Its comment threads, in document order.
    std::vector<CanvasComment> comments;
};

} // namespace morvex
