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
    // A selector that names this one element: a pin on one bar of a chart
    // must not point at all its bars. Its id or its tag and classes when the
    // page holds no other such element, else a path of child positions up
    // from the nearest ancestor named that way (or from the root).
    const matchesOnly = (selector) => {
        try {
            const found = document.querySelectorAll(selector);
            return found.length === 1 && found[0] === target;
        } catch (error) {
            return false;
        }
    };
    const ownName = (element) => {
        const name = element.tagName.toLowerCase();
        if (element.id) return '#' + CSS.escape(element.id);
        // SVG elements answer an object for className.
        const classes = String(element.getAttribute('class') || '').trim();
        return classes ? name + '.' + classes.split(/\s+/).map((one) => CSS.escape(one)).join('.') : name;
    };
    const uniquelyNamed = (element) => {
        const selector = ownName(element);
        try {
            return document.querySelectorAll(selector).length === 1 ? selector : null;
        } catch (error) {
            return null;
        }
    };
    let selector = ownName(target);
    if (!matchesOnly(selector)) {
        let path = '';
        let element = target;
        while (element && element !== document.documentElement) {
            const parent = element.parentElement;
            const named = element !== target && uniquelyNamed(element);
            if (named) {
                path = named + path;
                break;
            }
            // The element's own spelling: SVG's names keep their capitals.
            const name = element.localName;
            const position = parent ? Array.prototype.indexOf.call(parent.children, element) + 1 : 1;
            path = ' > ' + CSS.escape(name) + ':nth-child(' + position + ')' + path;
            element = parent;
        }
        if (path.startsWith(' > ')) path = ':root' + path;
        if (matchesOnly(path)) selector = path;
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
