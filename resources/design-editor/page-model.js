// The editor's model of the page: which elements are layers, their ids and
// classes, the selection, clean copies of the page and the snapshot message.
//
// Defined here:
//   nodeKey, excludedSelector, properties (the 53 CSS properties the editor
//   reports and sets, in order), textTags, inlineTags
//   identify(), nodes(), isLayer(el), idOf(el), byID(id), primary(),
//   children(el), usefulParent(el), normalize(list), textOwner(el), pick(leaf),
//   canText(el), isContainer(el), hidden(el), locked(el), editable(el), shell(el),
//   nameOf(el), state(), layer(el), publish(changed), setSelection(list, newScope),
//   select(el), cleanClone(el), serialize(), targetAt(x, y), scopeByID(id)
//   publish() also takes { contentChanged: true } for `changed`.
//
// Uses from other files (each optional until its module exists):
//   editor.persistence          design-edits.js: the designEdits recorder in live
//                               composition, with capture() returning its JSON text
//   canUndo(), canRedo()        history.js: the local stacks are not empty
//   finishTextEditing(commit)   text-editing.js
//   hideHover()                 overlay.js: hides the hover box without a message
//   repaint()                   overlay.js: redraws the chrome
//   rawHit(point)               gestures.js: the leaf under { clientX, clientY }

const nodeKey = "data-morvex-node";
const excludedSelector = "script,style,link,meta,br,[data-morvex-overlay],[data-morvex-component-content]";
const properties = [
    "left",
    "top",
    "width",
    "height",
    "position",
    "display",
    "flex-direction",
    "justify-content",
    "align-items",
    "gap",
    "padding",
    "margin",
    "background",
    "background-color",
    "color",
    "font-family",
    "font-size",
    "font-weight",
    "font-style",
    "line-height",
    "letter-spacing",
    "text-align",
    "border-radius",
    "border-width",
    "border-color",
    "border-style",
    "opacity",
    "box-shadow",
    "object-fit",
    "object-position",
    "overflow",
    "z-index",
    "transform",
    "rotate",
    "scale",
    "background-image",
    "mix-blend-mode",
    "border-top-left-radius",
    "border-top-right-radius",
    "border-bottom-left-radius",
    "border-bottom-right-radius",
    "border-top-width",
    "border-top-style",
    "border-top-color",
    "border-right-width",
    "border-right-style",
    "border-right-color",
    "border-bottom-width",
    "border-bottom-style",
    "border-bottom-color",
    "border-left-width",
    "border-left-style",
    "border-left-color",
];
const textTags = new Set([
    "P", "H1", "H2",     "H3",    "H4", "H5", "H6",  "SPAN", "STRONG",     "EM",
    "B", "I",  "BUTTON", "LABEL", "A",  "LI", "PRE", "CODE", "BLOCKQUOTE",
]);
const inlineTags =
    new Set([ "SPAN", "STRONG", "EM", "B", "I", "U", "S", "SMALL", "BR", "A", "CODE", "SUB", "SUP" ]);
const leafTags = new Set([ "IMG", "SVG", "INPUT", "TEXTAREA", "SELECT", "VIDEO", "HR", "CANVAS" ]);
// Editing marks that must never reach saved HTML, overrides or history.
const transientEditingAttributes = [ "contenteditable", "data-morvex-editing", "spellcheck" ];

function upperTag(el) { return el.tagName.toUpperCase(); }

// A layer: below the root, not chrome or page plumbing, not inside an svg
// (the svg itself is one layer).
function isLayer(el) {
    const root = editor.root;
    if (!el || el === root || el.nodeType !== Node.ELEMENT_NODE || !root.contains(el)) return false;
    if (el.matches(excludedSelector)) return false;
    const parent = el.parentElement;
    const container = parent && parent !== root ? parent.closest("svg,[data-morvex-overlay]") : null;
    return !container || container === root || !root.contains(container);
}

function nodes() {
    const list = [];
    for (const el of editor.root.querySelectorAll("*"))
        if (isLayer(el)) list.push(el);
    return list;
}

function idOf(el) { return el && el.getAttribute ? el.getAttribute(nodeKey) : null; }

function byID(id) {
    if (typeof id !== "string" || id === "") return null;
    for (const el of editor.root.querySelectorAll(`[${nodeKey}="${CSS.escape(id)}"]`))
        if (isLayer(el)) return el;
    return null;
}

// The scope a history state or command names: a layer, or the root itself
// when the root carries that id.
function scopeByID(id) {
    if (typeof id === "string" && id !== "" && idOf(editor.root) === id) return editor.root;
    return byID(id);
}

function primary() { return editor.selection.length ? editor.selection[editor.selection.length - 1] : null; }

// "n-0-3-1": the index among the parent's element children at each level,
// from the root's child down.
function nodePath(el) {
    const indexes = [];
    for (let node = el; node && node !== editor.root; node = node.parentElement) {
        let index = 0;
        for (let sibling = node.previousElementSibling; sibling; sibling = sibling.previousElementSibling)
            index += 1;
        indexes.unshift(index);
    }
    return "n-" + indexes.join("-");
}

// `list`: the layers of the page when the caller has just read them.
function identify(list = nodes()) {
    const taken = new Set();
    const rootID = idOf(editor.root);
    if (rootID) taken.add(rootID);
    for (const el of list) {
        const id = idOf(el);
        if (id) taken.add(id);
    }
    const seen = new Set();
    for (const el of list) {
        let id = idOf(el);
        if (!id || seen.has(id) || id === rootID) {
            const base = nodePath(el);
            id = base;
            while (taken.has(id)) {
                editor.sequence += 1;
                id = `${base}-${editor.sequence}`;
            }
            el.setAttribute(nodeKey, id);
            taken.add(id);
        }
        seen.add(id);
    }
}

function isBlank(text) { return !text || text.trim() === ""; }

// Icons and hidden decorations inside a label do not keep it from being text.
function insideDecoration(descendant, owner) {
    for (let node = descendant; node && node !== owner; node = node.parentElement) {
        if (node.localName === "svg" || node.getAttribute("aria-hidden") === "true") return true;
    }
    return false;
}

function canText(el) {
    if (!el || el.nodeType !== Node.ELEMENT_NODE) return false;
    const tag = upperTag(el);
    if (tag === "SVG" || tag === "TEXTAREA" || tag === "SELECT" || tag === "INPUT") return false;
    // A container's text is read only when it could be text: reading it for
    // every element of a large page costs more than everything else together.
    if (!textTags.has(tag) && el.firstElementChild !== null) return false;
    const blank = isBlank(el.textContent);
    if (!textTags.has(tag) && blank) return false;
    let decorated = false;
    for (const descendant of el.querySelectorAll("*")) {
        if (insideDecoration(descendant, el)) {
            decorated = true;
            continue;
        }
        if (!inlineTags.has(upperTag(descendant))) return false;
    }
    return !(decorated && blank);
}

function isContainer(el) { return !!el && !canText(el) && !leafTags.has(upperTag(el)); }

function hidden(el) {
    return el.getClientRects().length === 0 || getComputedStyle(el).visibility === "hidden";
}

function locked(el) { return !!el.closest("[data-morvex-locked]"); }

function editable(el) { return !locked(el) && !hidden(el); }

// The element children that can be layers, leaving out scripts, styles and
// editor chrome the page or the editor placed beside them.
function layerElementChildren(el) {
    const list = [];
    for (const child of el.children)
        if (!child.matches(excludedSelector)) list.push(child);
    return list;
}

// Artboard structure (framework roots, full-size page wrappers) that is
// skipped as a selection level.
function shell(el) {
    const root = editor.root;
    if (!el || el === root) return true;
    if (!isContainer(el) || el.firstElementChild === null) return false;
    if (el.hasAttribute("data-morvex-name") || el.hasAttribute("data-morvex-group")) return false;
    if (el.id === "storybook-root" || el.id === "root") return true;
    const parent = el.parentElement;
    if (!parent || !shell(parent)) return false;
    const siblings = layerElementChildren(parent);
    if (siblings.length !== 1 || siblings[0] !== el) return false;
    if (upperTag(el) === "MAIN") return true;
    const box = el.getBoundingClientRect();
    const rootBox = root.getBoundingClientRect();
    return box.width >= 0.9 * rootBox.width &&
           box.height >= 0.75 * Math.min(rootBox.height, window.innerHeight);
}

// Whether children(el) would list anything, without building the list.
function hasLayerChildren(el) {
    for (const child of el.children) {
        if (!idOf(child) || !isLayer(child)) continue;
        if (!shell(child) || hasLayerChildren(child)) return true;
    }
    return false;
}

function children(el) {
    const list = [];
    for (const child of el.children) {
        if (!idOf(child) || !isLayer(child)) continue;
        if (shell(child))
            list.push(...children(child));
        else
            list.push(child);
    }
    return list;
}

function usefulParent(el) {
    const root = editor.root;
    let parent = el.parentElement;
    while (parent && parent !== root && !idOf(parent))
        parent = parent.parentElement;
    if (!parent || parent === root || shell(parent)) return null;
    return parent;
}

function normalize(list) {
    const root = editor.root;
    const unique = [];
    for (const el of list || []) {
        if (!el || unique.includes(el) || !el.isConnected || el === root || !root.contains(el)) continue;
        unique.push(el);
    }
    return unique.filter((el) => !unique.some((other) => other !== el && other.contains(el)));
}

function textOwner(el) {
    let owner = el;
    while (owner && owner.parentElement && owner.parentElement !== editor.root &&
           canText(owner.parentElement))
        owner = owner.parentElement;
    return owner;
}

function pick(leaf) {
    if (!leaf || hidden(leaf) || locked(leaf)) return null;
    return leaf !== editor.root && !shell(leaf) && editable(leaf) ? leaf : null;
}

// The leaf under a point when the gesture module is not there to say.
function leafAtPoint(x, y) {
    const root = editor.root;
    for (const el of document.elementsFromPoint(x, y)) {
        if (el === root || !root.contains(el) || el.closest("[data-morvex-overlay]")) continue;
        if (el.matches("script,style,link,meta,br")) continue;
        const owner = el.closest(`[${nodeKey}]`);
        if (!owner || owner === root || !root.contains(owner)) return null;
        return textOwner(owner);
    }
    return null;
}

function targetAt(x, y) {
    const point = {clientX : Number(x), clientY : Number(y)};
    if (!Number.isFinite(point.clientX) || !Number.isFinite(point.clientY)) return null;
    const leaf = typeof rawHit === "function" ? rawHit(point) : leafAtPoint(point.clientX, point.clientY);
    return pick(leaf);
}

function nameOf(el) {
    const given = el.getAttribute("data-morvex-name");
    if (given) return given;
    const label = el.getAttribute("aria-label");
    if (label) return label;
    if (canText(el)) {
        const text = (el.innerText || el.textContent || "").trim().replace(/\s+/g, " ").slice(0, 36);
        if (text) return text;
    }
    return el.localName.toLowerCase();
}

// The copy of `el` with the editor's chrome and transient attributes taken
// out, and, when `inner` lies inside `el`, the copy of `inner` within it.
function cleanCopies(el, inner = null) {
    const copy = el.cloneNode(true);
    let innerCopy = null;
    if (inner && el.contains(inner)) {
        const path = [];
        for (let node = inner; node !== el; node = node.parentNode)
            path.push(Array.prototype.indexOf.call(node.parentNode.childNodes, node));
        innerCopy = copy;
        for (let step = path.length - 1; step >= 0; step -= 1)
            innerCopy = innerCopy.childNodes[path[step]];
    }
    // The editor's overlays and the styles the application puts into every
    // frame's page when it shows it: stored with the page, the styles would
    // be added again at each showing and the frame would grow with each edit.
    for (const chrome of copy.querySelectorAll(
             "[data-morvex-overlay], style[data-morvex-styles], style[data-morvex-design-system]"))
        chrome.remove();
    const marked = [ copy, ...copy.querySelectorAll("*") ];
    for (const node of marked)
        for (const name of transientEditingAttributes)
            node.removeAttribute(name);
    return {copy, innerCopy};
}

function cleanClone(el) { return cleanCopies(el).copy; }

function serialize() { return "<!DOCTYPE html>\n" + cleanClone(document.documentElement).outerHTML; }

function capturedEdits() {
    return editor.persistence && typeof editor.persistence.capture === "function"
               ? editor.persistence.capture()
               : null;
}

function state() {
    const root = editor.root;
    const scope = editor.scope && editor.scope !== root ? editor.scope : root;
    // One copy of the page serves both texts: a press on a page of thousands
    // of layers takes this before anything else.
    let html = null, documentHTML = null;
    if (!editor.composition) {
        const {copy, innerCopy} = cleanCopies(document.documentElement, root);
        if (innerCopy) {
            html = innerCopy.innerHTML;
            documentHTML = "<!DOCTYPE html>\n" + copy.outerHTML;
        }
    }
    return {
        html : html ?? cleanClone(root).innerHTML,
        documentHTML : editor.composition ? null : documentHTML ?? serialize(),
        edits : editor.composition ? capturedEdits() : null,
        rootStyle : root.getAttribute("style"),
        ids : editor.selection.map(idOf).filter((id) => id !== null),
        scope : idOf(scope),
    };
}

function depthOf(el) {
    let depth = 0;
    for (let parent = el.parentElement; parent && parent !== editor.root; parent = parent.parentElement)
        depth += 1;
    return depth;
}

function layer(el) {
    return {
        id : idOf(el),
        name : nameOf(el),
        tag : el.localName.toLowerCase(),
        depth : depthOf(el),
        hidden : hidden(el),
        locked : el.hasAttribute("data-morvex-locked"),
        effectiveLocked : locked(el),
        parentID : idOf(el.parentElement),
        hasChildren : hasLayerChildren(el),
    };
}

function computedProperties(el) {
    const computed = getComputedStyle(el);
    const values = {};
    for (const property of properties)
        values[property] = computed.getPropertyValue(property);
    return values;
}

function selectionRecord() {
    const list = editor.selection;
    const main = primary();
    if (!main) return null;
    const single = list.length === 1;
    const isText = canText(main);
    const isImage = upperTag(main) === "IMG";
    const perElement = list.map(computedProperties);
    const styles = {};
    for (const property of properties) {
        const value = perElement[0][property];
        styles[property] = perElement.every((values) => values[property] === value) ? value : "Mixed";
    }
    return {
        id : idOf(main),
        name : list.length > 1 ? `${list.length} layers` : nameOf(main),
        tag : main.localName.toLowerCase(),
        text : single && isText ? main.innerText : null,
        textSizing : isText ? main.getAttribute("data-morvex-text-sizing") || "fixed" : null,
        imageSource : single && isImage ? main.src : null,
        imageAlt : isImage ? main.getAttribute("alt") : null,
        styles,
    };
}

function selectedAncestors() {
    const main = primary();
    const list = [];
    if (!main) return list;
    for (let parent = main.parentElement; parent && parent !== editor.root; parent = parent.parentElement) {
        if (idOf(parent) && isLayer(parent) && !shell(parent)) list.unshift(layer(parent));
    }
    return list;
}

// [width, height] of the one auto-sized text of a loose canvas item, which
// the canvas sizes the item to.
function looseTextSize() {
    if (!editor.looseCanvasItem) return null;
    const list = children(editor.root);
    if (list.length !== 1 || !canText(list[0])) return null;
    const sizing = list[0].getAttribute("data-morvex-text-sizing");
    if (sizing !== "auto-width" && sizing !== "auto-height") return null;
    return [ Math.ceil(list[0].offsetWidth), Math.ceil(list[0].offsetHeight) ];
}

// The layer rows of the last snapshot, kept while nothing of the page has
// changed: reading every layer's name and visibility costs tens of
// milliseconds in a page of thousands of elements, and selecting, hovering
// or changing tools changes neither. Any change to the document outside the
// editor's own chrome, a new viewport size or newly loaded fonts forget them.
// `epoch` counts the page's changes: what was read of the page under one
// count still holds under it.
const layerRows = {
    rows : null,
    posted : null,
    epoch : 0
};

function forgetLayerRows() {
    layerRows.rows = null;
    layerRows.epoch += 1;
}

// The next snapshot carries every row, whatever the application last got.
function repostLayerRows() { layerRows.posted = null; }

function isEditorChrome(node) {
    const element = node && node.nodeType === Node.ELEMENT_NODE ? node : node && node.parentElement;
    return !!element && !!element.closest("[data-morvex-overlay]");
}

function changesPage(record) {
    if (isEditorChrome(record.target)) return false;
    if (record.type !== "childList") return true;
    const moved = [...record.addedNodes, ...record.removedNodes ];
    return moved.length === 0 || !moved.every(isEditorChrome);
}

const layerRowsObserver = new MutationObserver((records) => {
    if (records.some(changesPage)) forgetLayerRows();
});
layerRowsObserver.observe(document,
                          {subtree : true, childList : true, attributes : true, characterData : true});
onDestroy(() => layerRowsObserver.disconnect());
listen(window, "resize", forgetLayerRows);
if (document.fonts) listen(document.fonts, "loadingdone", forgetLayerRows);

// The layers and their rows, read again only when the page changed. Changes
// made in this task are not yet reported to the observer: they are taken
// here, before the rows are trusted.
function pageEpoch() {
    if (layerRowsObserver.takeRecords().some(changesPage)) forgetLayerRows();
    return layerRows.epoch;
}

function currentLayerRows() {
    pageEpoch();
    if (layerRows.rows === null) {
        const list = nodes();
        identify(list);
        const rows = list.map(layer);
        // The identifiers just written are part of what the rows say.
        layerRowsObserver.takeRecords();
        layerRows.rows = rows;
    }
    return layerRows.rows;
}

// Rows the application already holds are not sent again: in a page of
// thousands of layers they are most of every message, and a selection or a
// tool change leaves them as they were. The application keeps the rows of
// the last snapshot that carried them.
function snapshot(rows) {
    const local = !editor.managedHistory;
    const unchanged = rows === layerRows.posted;
    layerRows.posted = rows;
    return {
        layers : unchanged ? undefined : rows,
        layersUnchanged : unchanged ? true : undefined,
        selection : selectionRecord(),
        selectedIDs : editor.selection.map(idOf).filter((id) => id !== null),
        ancestors : selectedAncestors(),
        tool : editor.tool,
        editingText : editor.editingText === true,
        canUndo : local && typeof canUndo === "function" ? canUndo() : false,
        canRedo : local && typeof canRedo === "function" ? canRedo() : false,
        rootStyles : computedProperties(editor.root),
        selectionRevision : editor.selectionRevision,
        looseTextSize : looseTextSize(),
    };
}

// `changed`: the page content may have changed and the application must
// store it (true, or { contentChanged: true }).
function publish(changed = false) {
    const contentChanged = changed === true || (!!changed && changed.contentChanged === true);
    const rows = currentLayerRows();
    editor.selection = normalize(editor.selection);
    const scope = editor.scope;
    if (!scope || !scope.isConnected || (scope !== editor.root && !editor.root.contains(scope)))
        editor.scope = editor.root;
    post({
        snapshot : snapshot(rows),
        html : contentChanged && !editor.composition ? serialize() : null,
        edits : contentChanged && editor.composition ? capturedEdits() : null,
    });
    if (typeof repaint === "function") repaint();
}

function setSelection(list, newScope = editor.scope) {
    editor.selectionRevision += 1;
    if (editor.editingText && typeof finishTextEditing === "function") finishTextEditing(true);
    editor.selection = normalize(list);
    editor.scope = newScope && newScope.isConnected ? newScope : editor.root;
    if (typeof hideHover === "function") hideHover();
    publish();
}

function select(el) {
    if (!el)
        setSelection([], editor.root);
    else
        setSelection([ el ], usefulParent(el) || editor.root);
}
