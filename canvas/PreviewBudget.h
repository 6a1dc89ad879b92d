#pragma once

#include <cstddef>
#include <cstdint>

namespace morvex {

// What one canvas may spend on live previews and stills, by the machine's
// memory (`ComponentPreviewPolicy::physicalMemory`) in four tiers: at most
// 8 GiB, at most 16 GiB, at most 32 GiB, and more.
struct PreviewBudget {
    // Pixels the live HTML frames of a viewport may cost together.
    double htmlPixels = 0;
    // Off-screen components shown from captured markup kept live, most recent first.
    int warmCachedHTMLComponents = 0;
    // Off-screen components running their own page kept live.
    int warmRuntimeComponents = 2;
    // HTML frames run live per reconcile to capture a sharper still while nothing is live.
    int idleHTMLCaptures = 0;
    // Components run live per reconcile to render their still.
    int componentRenders = 0;
    // Bytes all stills of the canvas may hold before distant ones lose detail.
    std::size_t thumbnailBytes = 0;
    bool smallMachine = false;
    int recycledBrowserBase = 0;

    static PreviewBudget forPhysicalMemory(std::uint64_t bytes);
    static PreviewBudget current();

    // The most idle web views each pool keeps: more while more items run live, never above 8.
    int recycledBrowserLimit(std::size_t liveCount) const;
};

} // namespace morvex
