// Vite lays its compile-error overlay over the whole page; the preview shows
// its own notice instead, so the overlay never stays.
(() => {
    const tag = 'vite-error-overlay';
    const removeWithin = (root) => root.querySelectorAll(tag).forEach((overlay) => overlay.remove());
    removeWithin(document);
    new MutationObserver((mutations) => {
        for (const mutation of mutations)
            for (const node of mutation.addedNodes) {
                if (node.nodeType !== 1) continue;
                if (node.localName === tag)
                    node.remove();
                else
                    removeWithin(node);
            }
    }).observe(document.documentElement, {childList : true, subtree : true});
})();
