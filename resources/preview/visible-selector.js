// A function expression: call it with a CSS selector. True when the first
// element it matches is drawn: it has boxes and neither it nor any ancestor is
// hidden, undisplayed or fully transparent. An invalid selector throws.
(selector) => {
    const element = document.querySelector(selector);
    if (!element || element.getClientRects().length === 0) return false;
    for (let node = element; node && node.nodeType === Node.ELEMENT_NODE; node = node.parentElement) {
        const style = getComputedStyle(node);
        if (style.visibility === 'hidden' || style.display === 'none') return false;
        const opacity = Number.parseFloat(style.opacity);
        if (Number.isFinite(opacity) && opacity <= 0) return false;
    }
    return true;
}
