// A function expression: call it with a point of the page's viewport (CSS
// pixels). Answers the element a comment there is about, or null: the design
// editor's target where it runs, else the topmost element inside the design
// root that is not an overlay of ours or an element that draws nothing.
(x, y) => {
    const root = document.querySelector('[data-morvex-design-root]') ||
                 document.getElementById('storybook-root') || document.body;
    const hitTarget = (valid = null) => {
        for (const element of document.elementsFromPoint(x, y)) {
            if (element === root || !root.contains(element)) continue;
            if (element.closest('[data-morvex-overlay]')) continue;
            if (element.matches('script,style,link,meta,br')) continue;
            if (valid && !valid(element)) continue;
            return element;
        }
        return null;
    };
    const editor = window.__morvexDesignEditor;
    const target = editor && typeof editor.targetAt === 'function' ? editor.targetAt(x, y) : hitTarget();
    if (!target) return null;

    const tag = target.tagName.toLowerCase();
    let selector = tag;
    if (target.id) {
        selector = '#' + CSS.escape(target.id);
    } else if (typeof target.className === 'string' && target.className.trim()) {
        selector = tag + '.' + target.className.trim().split(/\s+/).map((name) => CSS.escape(name)).join('.');
    }
    const label = target.getAttribute('aria-label');
    const box = target.getBoundingClientRect();
    return {
        tag,
        role : target.getAttribute('role'),
        name : label ? label : String(target.innerText || target.textContent || '').trim().slice(0, 120),
        selector,
        x : box.x,
        y : box.y,
        width : box.width,
        height : box.height,
    };
}
