// A view that renders for captures may sit where the page counts as hidden;
// there animation frames stop, and a capture waiting on one would never
// finish. While the page is hidden each frame request also starts a 16 ms
// timer, and whichever comes first runs the callback.
(() => {
    const nativeRequest = window.requestAnimationFrame.bind(window);
    const nativeCancel = window.cancelAnimationFrame.bind(window);
    const entries = new Map();
    let lastID = 0;

    const drop = (id) => {
        const entry = entries.get(id);
        if (!entry) return;
        entries.delete(id);
        nativeCancel(entry.frame);
        if (entry.timer) clearTimeout(entry.timer);
    };

    window.requestAnimationFrame = (callback) => {
        const id = ++lastID;
        const run = (time) => {
            if (!entries.has(id)) return;
            drop(id);
            callback(time);
        };
        const entry = {frame : 0, timer : 0};
        entries.set(id, entry);
        entry.frame = nativeRequest(run);
        if (window.__morvexSnapshotRuntime && document.visibilityState === 'hidden')
            entry.timer = setTimeout(() => run(performance.now()), 16);
        return id;
    };

    window.cancelAnimationFrame = (id) => drop(id);
    window.__morvexSnapshotRuntime = true;
})();
