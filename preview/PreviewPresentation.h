#pragma once

namespace morvex {

// What a live artboard view shows of its page: still loading behind covers,
// ready (the page itself), or retired (its web view handed back). Each with
// the surface it shows: the item's own page (runtime) or captured static
// markup (cachedHTML). Retired is final.
struct PreviewPresentation {
    enum class Phase { loading, ready, retired };
    enum class Surface { runtime, cachedHTML };

    Phase phase = Phase::loading;
    Surface surface = Surface::runtime;

    static PreviewPresentation loading(Surface surface) { return {Phase::loading, surface}; }

    bool isLoading() const { return phase == Phase::loading; }
    bool isReady() const { return phase == Phase::ready; }
    bool isRetired() const { return phase == Phase::retired; }
    bool showsCachedHTML() const { return surface == Surface::cachedHTML; }

    // Loading again with the same surface; a retired presentation stays retired.
    void returnToLoading() {
        if (!isRetired()) phase = Phase::loading;
    }
    // A retired presentation stays retired.
    void becomeReady() {
        if (!isRetired()) phase = Phase::ready;
    }
    void retire() { phase = Phase::retired; }

    friend bool operator==(const PreviewPresentation&, const PreviewPresentation&) = default;
};

} // namespace morvex
