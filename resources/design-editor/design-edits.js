// designEdits: the visual edits of a live composition (a live design page or a
// story), kept as a small override document over the markup the live source
// renders, and replayed whenever that source renders again.
//
// Uses from other files:
//   editor                      shared state: root, composition, edits (stored text, "" when none),
//                               gesture, editingText
//   onDestroy(fn)               cleanup run by destroy()
//
// Defined here:
//   createDesignPersistence(root, key, initial, canReplay)
//       -> { capture(), replace(next), isAuthored(el), disconnect(), restore(html) }
//   startDesignEdits()          creates the recorder in live composition as editor.persistence
//                               (null otherwise); must run before the first identify() so the
//                               tree is named with the recorder's positional ids
//   replaceDesignEdits(next)    swaps the override for a parsed document (no-op outside composition)
//   isAuthoredLayer(el)         true when the element is not part of the live source's output
//                               (for moving layers between frames)
//
// editor fields owned here: persistence (the recorder or null).

const designEditsVersion = 1;
const designTransientAttributes =
    new Set([ "data-morvex-node", "contenteditable", "spellcheck", "data-morvex-editing" ]);

// A stored document may come from a shared file: replay never builds elements or
// attribute values that run code or navigate the page.
const designUnsafeTags = new Set([
    "script", "object", "embed", "applet", "base", "meta", "link", "frame", "frameset", "portal", "animate",
    "set", "animatemotion", "animatetransform", "handler", "listener"
]);
const designSvgNamespace = "http://www.w3.org/2000/svg";

function designEditsEmpty() { return {version : designEditsVersion, nodes : [], removed : []}; }

function designAttributeReplayable(name, value) {
    const lower = String(name).toLowerCase();
    if (designTransientAttributes.has(lower) || lower.startsWith("on") || lower === "srcdoc") return false;
    if (value == null) return true;
    // Browsers drop ASCII white space and control characters before reading a URL's scheme.
    const squeezed = String(value).replace(/[\u0000-\u0020\u007f]+/g, "").toLowerCase();
    return !squeezed.startsWith("javascript:") && !squeezed.startsWith("vbscript:");
}

function designTagReplayable(tag) {
    return typeof tag === "string" && tag !== "" && !designUnsafeTags.has(tag.toLowerCase());
}

function designIsOverlay(node) {
    return node.nodeType === Node.ELEMENT_NODE && node.hasAttribute("data-morvex-overlay");
}

function designSameJSON(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

// Changed keys of `next` against `base`: the new value, or null when `next` lacks the key.
function designDiff(base, next) {
    const out = {};
    for (const name of Object.keys(base)) {
        if (!Object.prototype.hasOwnProperty.call(next, name))
            out[name] = null;
        else if (!designSameJSON(base[name], next[name]))
            out[name] = next[name];
    }
    for (const name of Object.keys(next)) {
        if (!Object.prototype.hasOwnProperty.call(base, name)) out[name] = next[name];
    }
    return out;
}

function designHasKeys(object) { return Object.keys(object).length > 0; }

function createDesignPersistence(root, key, initial, canReplay) {
    const pool = new Map();
    const baseline = new Map();
    let saved = designEditsEmpty();
    let applying = false;
    let observer = null;

    const idOf = el => el.getAttribute(key);

    function childElements(el) { return Array.from(el.children); }

    // Positional ids make an element that the live source renders afresh at the same
    // place take the old element's id, so its overrides follow it.
    function identifyTree() {
        const taken = new Set();
        let suffix = 0;
        const visit = (el, path, isRoot) => {
            if (designIsOverlay(el)) return;
            let id = idOf(el);
            if (id == null || id === "" || taken.has(id)) {
                const own = el.getAttribute("id");
                if (isRoot)
                    id = "design-root";
                else if (own && !taken.has(`design-id-${own}`))
                    id = `design-id-${own}`;
                else
                    id = `design-${path}`;
                while (taken.has(id))
                    id = `design-${path}~${++suffix}`;
                el.setAttribute(key, id);
            }
            taken.add(id);
            pool.set(id, el);
            childElements(el).forEach(
                (child, index) => visit(child, `${path}.${child.tagName.toLowerCase()}-${index}`, false));
        };
        visit(root, "root", true);
    }

    function eachElement(fn) {
        const walk = el => {
            if (designIsOverlay(el)) return;
            fn(el);
            for (const child of childElements(el))
                walk(child);
        };
        walk(root);
    }

    function childReferences(el) {
        const list = [];
        for (const node of el.childNodes) {
            if (node.nodeType === Node.ELEMENT_NODE) {
                if (!designIsOverlay(node)) list.push({id : idOf(node)});
            } else {
                list.push({text : node.textContent, comment : node.nodeType === Node.COMMENT_NODE});
            }
        }
        return list;
    }

    function snapshotOf(el) {
        const attrs = {};
        for (const attribute of el.attributes) {
            if (attribute.name === "style" || designTransientAttributes.has(attribute.name)) continue;
            attrs[attribute.name] = attribute.value;
        }
        const styles = {};
        for (let index = 0; index < el.style.length; index++) {
            const property = el.style[index];
            styles[property] =
                [ el.style.getPropertyValue(property), el.style.getPropertyPriority(property) ];
        }
        return {tag : el.tagName, attrs, styles, children : childReferences(el)};
    }

    function recordedNodes(document) {
        return document && Array.isArray(document.nodes)
                   ? document.nodes.filter(record => record && typeof record.id === "string")
                   : [];
    }

    function savedRecord(id) { return recordedNodes(saved).find(record => record.id === id) || null; }

    function createElementFor(tag) {
        if (!designTagReplayable(tag)) return null;
        // The document reports HTML tags in upper case; any other case is foreign content.
        if (tag !== tag.toUpperCase()) return document.createElementNS(designSvgNamespace, tag);
        return document.createElement(tag);
    }

    function applyAttributes(el, attrs) {
        for (const [name, value] of Object.entries(attrs)) {
            if (!designAttributeReplayable(name, value)) continue;
            try {
                if (value === null) {
                    if (el.hasAttribute(name)) el.removeAttribute(name);
                } else if (el.getAttribute(name) !== String(value)) {
                    el.setAttribute(name, String(value));
                }
            } catch (_) {
                // An attribute name the DOM refuses is skipped like an unknown one.
            }
        }
    }

    function applyStyles(el, styles) {
        if (!el.style) return;
        for (const [property, entry] of Object.entries(styles)) {
            if (entry === null) {
                if (el.style.getPropertyValue(property) !== "") el.style.removeProperty(property);
                if (el.style.length === 0 && el.getAttribute("style") === "") el.removeAttribute("style");
                continue;
            }
            if (!Array.isArray(entry)) continue;
            const value = String(entry[0] ?? "");
            const priority = entry[1] === "important" ? "important" : "";
            if (el.style.getPropertyValue(property) !== value ||
                el.style.getPropertyPriority(property) !== priority) {
                el.style.setProperty(property, value, priority);
            }
        }
    }

    function applyChildren(parent, references) {
        const current = Array.from(parent.childNodes).filter(node => !designIsOverlay(node));
        const wanted = [];
        const used = new Set();
        references.forEach((reference, index) => {
            if (!reference || typeof reference !== "object") return;
            let node = null;
            if (typeof reference.id === "string") {
                node = pool.get(reference.id) || null;
                if (node && (node === parent || node.contains(parent) || designIsOverlay(node))) node = null;
            } else {
                const text = String(reference.text ?? "");
                const type = reference.comment === true ? Node.COMMENT_NODE : Node.TEXT_NODE;
                const existing = current[index];
                if (existing && existing.nodeType === type && existing.textContent === text &&
                    !used.has(existing))
                    node = existing;
                else
                    node = type === Node.COMMENT_NODE ? document.createComment(text)
                                                      : document.createTextNode(text);
            }
            if (node && !used.has(node)) {
                used.add(node);
                wanted.push(node);
            }
        });
        const nextCandidate = node => {
            let next = node;
            while (next && designIsOverlay(next))
                next = next.nextSibling;
            return next;
        };
        let cursor = nextCandidate(parent.firstChild);
        for (const node of wanted) {
            if (node === cursor) {
                cursor = nextCandidate(cursor.nextSibling);
                continue;
            }
            parent.insertBefore(node, cursor);
        }
        for (const node of Array.from(parent.childNodes)) {
            if (!used.has(node) && !designIsOverlay(node)) node.remove();
        }
    }

    function apply(patch) {
        if (!patch || patch.version !== designEditsVersion) return;
        applying = true;
        try {
            identifyTree();
            const records = recordedNodes(patch);
            for (const record of records) {
                let el = pool.get(record.id) || null;
                if (!el && record.added === true) {
                    el = createElementFor(record.tag);
                    if (el) {
                        el.setAttribute(key, record.id);
                        pool.set(record.id, el);
                    }
                }
                if (!el || el.tagName !== record.tag) continue;
                if (record.attrs && typeof record.attrs === "object") applyAttributes(el, record.attrs);
                if (record.styles && typeof record.styles === "object") applyStyles(el, record.styles);
            }
            // Every node exists now, so reparenting never meets a missing child.
            for (const record of records) {
                if (!Array.isArray(record.children)) continue;
                const el = pool.get(record.id);
                if (el) applyChildren(el, record.children);
            }
            for (const id of Array.isArray(patch.removed) ? patch.removed : []) {
                const el = pool.get(id);
                if (el && el !== root && root.contains(el)) el.remove();
            }
        } finally {
            // Our own changes need no replay over themselves.
            if (observer) observer.takeRecords();
            applying = false;
        }
    }

    function capture() {
        identifyTree();
        const nodes = [];
        const met = new Set();
        eachElement(el => {
            const id = idOf(el);
            met.add(id);
            const base = baseline.get(id);
            const now = snapshotOf(el);
            const record = {id, tag : now.tag};
            if (!base) record.added = true;
            const attrs = designDiff(base ? base.attrs : {}, now.attrs);
            const styles = designDiff(base ? base.styles : {}, now.styles);
            if (designHasKeys(attrs)) record.attrs = attrs;
            if (designHasKeys(styles)) record.styles = styles;
            if (!base || !designSameJSON(base.children, now.children)) record.children = now.children;
            if (Object.keys(record).length > 2) nodes.push(record);
        });
        const removed = [];
        for (const id of baseline.keys()) {
            if (!met.has(id)) removed.push(id);
        }
        saved = {version : designEditsVersion, nodes, removed};
        return JSON.stringify(saved);
    }

    // Keys the override does not own follow the live source, so what it renders
    // later is live output, not an edit.
    function rebaseUntouchedOutput() {
        identifyTree();
        eachElement(el => {
            const id = idOf(el);
            const record = savedRecord(id);
            if (record && record.added === true) return;
            const now = snapshotOf(el);
            const base = baseline.get(id);
            if (!base || base.tag !== now.tag) {
                baseline.set(id, now);
                return;
            }
            for (const field of ["attrs", "styles"]) {
                const owned = record && record[field] ? record[field] : {};
                const merged = {};
                for (const [name, value] of Object.entries(base[field])) {
                    if (Object.prototype.hasOwnProperty.call(owned, name)) merged[name] = value;
                }
                for (const [name, value] of Object.entries(now[field])) {
                    if (!Object.prototype.hasOwnProperty.call(owned, name)) merged[name] = value;
                }
                base[field] = merged;
            }
            if (!record || !Array.isArray(record.children)) base.children = now.children;
        });
    }

    function replace(next) {
        if (!next || next.version !== designEditsVersion) return;
        const resets = [];
        for (const record of recordedNodes(saved)) {
            const base = baseline.get(record.id);
            if (!base) continue;
            const reset = {id : record.id, tag : base.tag};
            for (const field of ["attrs", "styles"]) {
                if (!record[field]) continue;
                reset[field] = {};
                for (const name of Object.keys(record[field])) {
                    reset[field][name] =
                        Object.prototype.hasOwnProperty.call(base[field], name) ? base[field][name] : null;
                }
            }
            if (Array.isArray(record.children)) reset.children = base.children;
            resets.push(reset);
        }
        apply({version : designEditsVersion, nodes : resets, removed : []});
        const mentioned = new Set(recordedNodes(next).map(record => record.id));
        for (const record of recordedNodes(saved)) {
            if (record.added !== true || mentioned.has(record.id)) continue;
            const el = pool.get(record.id);
            if (el && el !== root) el.remove();
        }
        saved = JSON.parse(JSON.stringify(next));
        apply(saved);
    }

    function isAuthored(el) {
        if (!el || el.nodeType !== Node.ELEMENT_NODE) return false;
        const id = idOf(el);
        return id == null || !baseline.has(id);
    }

    function reconcile(target, source) {
        if (target !== root) {
            for (const attribute of Array.from(target.attributes)) {
                if (attribute.name !== key && !source.hasAttribute(attribute.name))
                    target.removeAttribute(attribute.name);
            }
            for (const attribute of Array.from(source.attributes)) {
                if (attribute.name === key || !designAttributeReplayable(attribute.name, attribute.value))
                    continue;
                if (target.getAttribute(attribute.name) !== attribute.value)
                    target.setAttribute(attribute.name, attribute.value);
            }
        }
        const pairs = [];
        const wanted = [];
        for (const child of Array.from(source.childNodes)) {
            if (child.nodeType !== Node.ELEMENT_NODE) {
                if (child.nodeType === Node.TEXT_NODE || child.nodeType === Node.COMMENT_NODE)
                    wanted.push(child.cloneNode(false));
                continue;
            }
            if (designIsOverlay(child)) continue;
            const id = child.getAttribute(key);
            let element = id ? pool.get(id) || null : null;
            if (element && (element === target || element.contains(target) || wanted.includes(element)))
                element = null;
            if (!element) {
                if (!designTagReplayable(child.tagName)) continue;
                element = child.cloneNode(false);
                for (const attribute of Array.from(element.attributes)) {
                    if (attribute.name !== key && !designAttributeReplayable(attribute.name, attribute.value))
                        element.removeAttribute(attribute.name);
                }
                if (id) pool.set(id, element);
            }
            wanted.push(element);
            pairs.push([ element, child ]);
        }
        let cursor = target.firstChild;
        const skipOverlays = node => {
            while (node && designIsOverlay(node))
                node = node.nextSibling;
            return node;
        };
        cursor = skipOverlays(cursor);
        for (const node of wanted) {
            if (node === cursor) {
                cursor = skipOverlays(cursor.nextSibling);
                continue;
            }
            target.insertBefore(node, cursor);
        }
        const keep = new Set(wanted);
        for (const node of Array.from(target.childNodes)) {
            if (!keep.has(node) && !designIsOverlay(node)) node.remove();
        }
        for (const [element, child] of pairs)
            reconcile(element, child);
    }

    function restore(html) {
        const template = document.createElement("template");
        template.innerHTML = String(html ?? "");
        applying = true;
        try {
            reconcile(root, template.content);
        } finally {
            if (observer) observer.takeRecords();
            applying = false;
        }
        return capture();
    }

    function disconnect() {
        if (observer) observer.disconnect();
        observer = null;
    }

    identifyTree();
    eachElement(el => baseline.set(idOf(el), snapshotOf(el)));
    if (initial && initial.version === designEditsVersion) {
        saved = JSON.parse(JSON.stringify(initial));
        if (!Array.isArray(saved.nodes)) saved.nodes = [];
        if (!Array.isArray(saved.removed)) saved.removed = [];
        apply(saved);
    }
    observer = new MutationObserver(() => {
        if (applying || !canReplay()) return;
        rebaseUntouchedOutput();
        apply(saved);
    });
    observer.observe(root, {subtree : true, childList : true, attributes : true, characterData : true});

    return {capture, replace, isAuthored, disconnect, restore};
}

function startDesignEdits() {
    editor.persistence = null;
    if (editor.composition !== true) return;
    // A malformed stored document throws here and stops the install before any listener exists.
    const stored = editor.edits !== "" ? JSON.parse(editor.edits) : null;
    const persistence = createDesignPersistence(editor.root, "data-morvex-node", stored,
                                                () => !editor.gesture && !editor.editingText);
    editor.persistence = persistence;
    onDestroy(() => persistence.disconnect());
}

function replaceDesignEdits(next) {
    if (editor.persistence) editor.persistence.replace(next);
}

function isAuthoredLayer(el) { return editor.persistence ? editor.persistence.isAuthored(el) : true; }
