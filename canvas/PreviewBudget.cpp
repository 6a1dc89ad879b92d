#include "canvas/PreviewBudget.h"

#include "canvas/ComponentPreviewPolicy.h"

#include <algorithm>

namespace morvex {

PreviewBudget PreviewBudget::forPhysicalMemory(std::uint64_t bytes) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    bool upTo8 = bytes <= 8 * kGibibyte;
    bool upTo16 = bytes <= 16 * kGibibyte;
    bool upTo32 = bytes <= 32 * kGibibyte;
    PreviewBudget budget;
    budget.smallMachine = upTo8;
    budget.htmlPixels = upTo8 ? 42'000'000 : upTo16 ? 84'000'000 : 168'000'000;
    budget.warmCachedHTMLComponents = upTo8 ? 2 : upTo16 ? 6 : upTo32 ? 16 : 32;
    budget.idleHTMLCaptures = upTo8 ? 1 : 4;
    // Each capture runs in a process of its own: more of them at once cost
    // memory for their processes, not each other's time.
    budget.componentRenders = upTo16 ? 1 : 3;
    budget.thumbnailBytes = (upTo16 ? 128 : 256) * mebibyte;
    budget.recycledBrowserBase = upTo16 ? 1 : 2;
    return budget;
}

PreviewBudget PreviewBudget::current() {
    return forPhysicalMemory(ComponentPreviewPolicy::physicalMemory());
}

int PreviewBudget::recycledBrowserLimit(std::size_t liveCount) const {
    if (smallMachine) return 1;
    return static_cast<int>(
        std::min<std::size_t>(8, static_cast<std::size_t>(recycledBrowserBase) + liveCount));
}

} // namespace morvex
