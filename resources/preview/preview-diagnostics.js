// What the page says about itself, as JSON text: where it is, whether it is
// shown and focused, what the diagnostics recorder kept, its text and its
// controls. Cut short so the answer stays small.
(() => {
    const clip = (text, limit) => String(text || '').trim().slice(0, limit);
    const isDrawn = (element) => {
        if (element.getClientRects().length === 0) return false;
        const style = getComputedStyle(element);
        return style.visibility !== 'hidden' && Number.parseFloat(style.opacity) > 0;
    };
    const elements = Array.from(document.querySelectorAll('button,input,select,[role],dialog'))
        .slice(0, 60)
        .map((element) => {
            const box = element.getBoundingClientRect();
            return {
                tag : element.tagName.toLowerCase(),
                role : element.getAttribute('role'),
                text : clip(element.getAttribute('aria-label') || element.textContent, 160),
                testId : element.getAttribute('data-testid'),
                visible : isDrawn(element),
                bounds : {x : box.x, y : box.y, width : box.width, height : box.height},
            };
        });
    const recorded = window.__morvexDiagnostics && window.__morvexDiagnostics.events;
    return JSON.stringify({
        url : String(location.href),
        readyState : document.readyState,
        visibilityState : document.visibilityState,
        hasFocus : document.hasFocus(),
        snapshotRuntime : Boolean(window.__morvexSnapshotRuntime),
        events : Array.isArray(recorded) ? recorded : [],
        text : document.body ? String(document.body.innerText || '').slice(0, 8000) : '',
        elements,
    });
})()
