// In presentation, a wheel scroll that the page cannot use any more (no
// scrollable element under the pointer can move further that way) scrolls
// the stage around the page instead.
(() => {
    const scrollsY = (element, delta) => {
        const overflow = getComputedStyle(element).overflowY;
        if (!/auto|scroll|overlay/.test(overflow)) return false;
        if (element.scrollHeight - element.clientHeight <= 1) return false;
        return delta > 0 ? element.scrollTop + element.clientHeight < element.scrollHeight - 1
                         : element.scrollTop > 0;
    };
    const pageScrolls = (delta) => {
        const scroller = document.scrollingElement;
        if (!scroller || scroller.scrollHeight <= window.innerHeight + 1) return false;
        return delta > 0 ? scroller.scrollTop + window.innerHeight < scroller.scrollHeight - 1
                         : scroller.scrollTop > 0;
    };

    window.addEventListener('wheel', (event) => {
        if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.deltaY === 0) return;
        const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? window.innerHeight : 1;
        const delta = event.deltaY * unit;
        for (let element = event.target; element && element.nodeType === 1; element = element.parentElement)
            if (scrollsY(element, delta)) return;
        if (pageScrolls(delta)) return;
        event.preventDefault();
        const handlers = window.webkit && window.webkit.messageHandlers;
        const handler = handlers && handlers.morvexPreview;
        if (handler && window === window.top) handler.postMessage({kind : 'playScroll', deltaY : delta});
    }, {passive : false});
})();
