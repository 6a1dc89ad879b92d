// Layers that leave their page: the record a layer travels in to another
// frame or onto the canvas, the placement of such a record in this page, and
// the container a dragged layer drops into.
//
// Both sides work on a temporarily changed document and put it back before
// they answer: the application stores the results and the pages reload or
// replay them, so no page keeps anything of a transfer.
//
// Uses from other files:
//   install-begin.js: editor
//   page-model.js: nodeKey, idOf(el), scopeByID(id), children(el), isContainer(el), canText(el),
//     locked(el), nameOf(el), cleanClone(el), identify(), serialize(), capturedEdits()
//   gestures.js: pointIn(parent, x, y)
//
// Defined here:
//   transferableLayer(el, clientX, clientY, frame)  the record of a layer on its way out
//   isDropContainer(el)                              whether a layer may be dropped into el
//   dropParentForLayer(el, x, y)                     the container a dragged layer lands in
//   prepareLayerImport(payload, x, y, clientX, clientY, loose, rootOnly)
//                                                    this document with the layer placed
//   exportLayer(id), exportCanvasItem(frame), prepareImport(...)  the API's members

const transferTypography = [
    "font-family", "font-size", "font-weight", "font-style", "line-height", "letter-spacing", "color",
    "text-align"
];
const transferFlowDisplays = [ "flex", "grid", "inline-flex", "inline-grid" ];
const transferLeafKinds = [ "text", "shape", "image", "component" ];
const transferUnmovable = "This layer cannot be moved";
const transferLiveSource = "This layer belongs to live source and cannot be moved between frames";

function transferIsChrome(el) {
    return el.hasAttribute("data-morvex-overlay") || !!el.closest("[data-morvex-overlay]");
}

// The page's own style sheets, so that a layer styled through classes keeps its look elsewhere.
function transferStyles() {
    return [...document.querySelectorAll("style") ]
        .filter(sheet => !transferIsChrome(sheet))
        .map(sheet => sheet.textContent)
        .join("\n");
}

function transferKind(el, frame) {
    if (frame) return "frame";
    const own = el.getAttribute("data-morvex-kind");
    if (own) return own;
    if (el.tagName.toUpperCase() === "IMG") return "image";
    if (canText(el)) return "text";
    return children(el).length ? "frame" : "shape";
}

function transferAuthoredTree(el) {
    const persistence = editor.persistence;
    if (!persistence || typeof persistence.isAuthored !== "function") return true;
    return [ el, ...el.querySelectorAll(`[${nodeKey}]`) ].every(node => persistence.isAuthored(node));
}

// The record of a layer on its way out: a clean copy that carries its
// inherited typography and its on-screen size, and this document without it.
function transferableLayer(el, clientX = 0, clientY = 0, frame = false) {
    const rect = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    const copy = cleanClone(el);
    copy.removeAttribute("data-morvex-design-root");
    for (const property of transferTypography)
        copy.style.setProperty(property, style.getPropertyValue(property));
    copy.style.width = `${rect.width}px`;
    copy.style.height = `${rect.height}px`;
    const kind = transferKind(el, frame);
    copy.setAttribute("data-morvex-kind", kind);

    const id = idOf(el) || "";
    const documentCopy = cleanClone(document.documentElement);
    if (el !== editor.root) {
        const own = [...documentCopy.querySelectorAll(`[${nodeKey}]`) ].find(
            node => node.getAttribute(nodeKey) === id);
        if (own) own.remove();
    }
    const record = {
        id,
        name : nameOf(el),
        kind,
        html : copy.outerHTML,
        styles : transferStyles(),
        sourceHTML : "<!DOCTYPE html>\n" + documentCopy.outerHTML,
        sourceX : rect.left,
        sourceY : rect.top,
        x : rect.left,
        y : rect.top,
        width : rect.width,
        height : rect.height,
        clientX,
        clientY,
    };
    if (editor.composition && el !== editor.root) {
        const parent = el.parentNode;
        const next = el.nextSibling;
        el.remove();
        record.sourceEdits = capturedEdits();
        parent.insertBefore(el, next);
        // Captured again so the recorder's own state is as it was.
        capturedEdits();
    }
    return record;
}

function isDropContainer(el) {
    return isContainer(el) && !transferLeafKinds.includes(el.getAttribute("data-morvex-kind"));
}

function transferInsideRoot(el) { return el === editor.root || editor.root.contains(el); }

// The nearest unlocked container under the point that is not the dragged
// layer itself, else the root.
function dropParentForLayer(el, x, y) {
    for (const under of document.elementsFromPoint(x, y)) {
        if (under === el || el.contains(under) || !transferInsideRoot(under) || transferIsChrome(under))
            continue;
        for (let node = under; node && transferInsideRoot(node); node = node.parentElement) {
            if (node === el || el.contains(node)) continue;
            if (isDropContainer(node) && !locked(node)) return node;
        }
    }
    return editor.root;
}

// The container under the point that takes an imported layer, else the root.
function transferImportParent(clientX, clientY) {
    for (const under of document.elementsFromPoint(clientX, clientY)) {
        if (!transferInsideRoot(under) || transferIsChrome(under)) continue;
        if (isDropContainer(under) && !locked(under)) return under;
    }
    return editor.root;
}

function transferScopeID() {
    editor.sequence += 1;
    return `transfer-${Date.now().toString(36)}-${editor.sequence}`;
}

// The source's rules for the layer and everything inside it, and for nothing
// else of this page. Scoped to the layer itself, a rule would match only its
// descendants (a scope's own root needs :scope), so a layer styled through
// its class would lose that look: the scope is the layer's parent, with
// every other child of it left out.
function transferScopedStyles(scope, styles) {
    const layer = `[data-morvex-transfer-scope="${scope}"]`;
    return `@scope (:has(> ${layer})) to (:scope > :not(${layer})) {${styles}}`;
}

function transferPx(value) { return `${Number.isFinite(value) ? value : 0}px`; }

// This document as it would be with the layer placed at (x, y), without
// keeping the layer: the application stores the answer.
function prepareLayerImport(payload, x, y, clientX = x, clientY = y, loose = false, rootOnly = false) {
    const template = document.createElement("template");
    template.innerHTML = payload && typeof payload.html === "string" ? payload.html : "";
    const layer = template.content.firstElementChild;
    if (!layer) throw new Error("The dragged layer has no HTML");
    layer.setAttribute("data-morvex-name", String(payload.name ?? ""));
    for (const unwanted of layer.querySelectorAll("script,[data-morvex-overlay]"))
        unwanted.remove();
    for (const node of [layer, ...layer.querySelectorAll(`[${nodeKey}]`)])
        node.removeAttribute(nodeKey);

    const parent = loose || rootOnly ? editor.root : transferImportParent(clientX, clientY);
    const point = pointIn(parent, x, y);
    const flows = !loose && transferFlowDisplays.includes(getComputedStyle(parent).display);
    const style = layer.style;
    style.position = flows ? "relative" : "absolute";
    style.left = flows ? "0px" : transferPx(point.x);
    style.top = flows ? "0px" : transferPx(point.y);
    style.bottom = "auto";
    style.right = "auto";
    style.margin = "0";
    style.width = loose ? "100%" : transferPx(Number(payload.width));
    style.height = loose ? "100%" : transferPx(Number(payload.height));
    if (flows)
        style.flex = "0 0 auto";
    else
        style.removeProperty("flex");
    if (!loose) {
        const sizing = layer.getAttribute("data-morvex-text-sizing");
        if (sizing === "auto-width") {
            style.width = "max-content";
            style.height = "auto";
        } else if (sizing === "auto-height") {
            style.height = "auto";
        }
    }

    const scope = transferScopeID();
    layer.setAttribute("data-morvex-transfer-scope", scope);
    const sheet = document.createElement("style");
    sheet.setAttribute("data-morvex-transfer-style", "");
    const styles = typeof payload.styles === "string" ? payload.styles : "";
    if (styles) sheet.textContent = transferScopedStyles(scope, styles);
    parent.appendChild(sheet);
    parent.appendChild(layer);
    identify();

    const result = {
        html : serialize(),
        edits : editor.composition ? capturedEdits() : null,
        selectedID : idOf(layer),
    };
    layer.remove();
    sheet.remove();
    if (editor.composition) capturedEdits();
    return result;
}

function exportLayer(id) {
    const layer = scopeByID(String(id));
    if (!layer || layer === editor.root || locked(layer)) throw new Error(transferUnmovable);
    if (editor.composition && !transferAuthoredTree(layer)) throw new Error(transferLiveSource);
    return transferableLayer(layer);
}

function exportCanvasItem(frame = false) {
    if (frame) return transferableLayer(editor.root, 0, 0, true);
    const first = children(editor.root)[0];
    if (!first) throw new Error(transferUnmovable);
    return transferableLayer(first);
}

function prepareImport(payload, x, y, clientX = x, clientY = y, loose = false, rootOnly = false) {
    return prepareLayerImport(payload, Number(x), Number(y), Number(clientX), Number(clientY), loose,
                              rootOnly);
}
