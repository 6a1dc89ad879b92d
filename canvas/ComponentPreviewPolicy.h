#pragma once

#include <cstdint>
#include <optional>

namespace morvex {

inline constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;

// The memory size every live-preview budget of the canvas is scaled by: the
// machine's physical memory, unless MORVEX_PREVIEW_MEMORY_GB names another
// size in whole GiB (so budgets of a smaller or larger machine can be tried
// here). Read afresh on every call; safe from any thread.
struct ComponentPreviewPolicy {
    static std::uint64_t physicalMemory();
};

// The bytes an override text stands for: decimal digits, optionally after
// one "+"; a "-" followed only by zeros reads as 0. Anything else (empty, a
// unit, a space, a fraction, a lone sign, more than fits in 64 bits once
// turned into bytes) is no override.
std::optional<std::uint64_t> previewMemoryOverride(const char* text);

} // namespace morvex
