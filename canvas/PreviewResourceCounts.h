#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace morvex {

class CanvasViewCore;

// A diagnostic snapshot of the canvas's live-preview machinery: 41 integer
// counters (live and suspended views, pools, stills and those waiting on
// disk, caches, budgets and flags; sizes in whole MiB, KiB or millions of
// pixels, flags 1 or 0), every key always present. It tells an agent why a canvas is slow or heavy.
// Changes nothing; budgets follow `physicalMemory` (bytes).
nlohmann::json previewResourceCounts(const CanvasViewCore& canvas, std::uint64_t physicalMemory);
// The same, for the memory budgets read afresh now.
nlohmann::json previewResourceCounts(const CanvasViewCore& canvas);

} // namespace morvex
