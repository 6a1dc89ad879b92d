// Shows every animation with an end in its final state, so a capture never
// catches a fade or slide half-way. Only in capture pages: a live page keeps
// its motion.
(() => {
    if (!window.__morvexSnapshotRuntime) return;
    for (const animation of document.getAnimations()) {
        try {
            const end = animation.effect && animation.effect.getComputedTiming().endTime;
            if (Number.isFinite(end) && end > 0) animation.finish();
        } catch (error) {
        }
    }
})();
