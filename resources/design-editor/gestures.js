// Pointer gestures: tools, hit testing, presses, hover, move, resize, scale,
// rotate, marquee, drawing, panning, snapping, the Alt-drag clone and layer
// drags that leave the page.
//
// All points are the page's viewport (client) coordinates in CSS pixels. The
// canvas zoom (editor.zoom) turns screen-pixel distances into page pixels.
//
// Uses from other files:
//   install-begin.js: editor, post(message), listen(target, type, handler, options)
//   api.js: setTool(tool), the tool change itself
//   page-model.js: nodes(), idOf(el), byID(id), primary(), children(el), normalize(list),
//     textOwner(el), pick(leaf), state(), setSelection(list, scope), select(el), cleanClone(el),
//     identify(), publish(changed), editable(el), locked(el), hidden(el), isContainer(el),
//     canText(el), shell(el), nameOf(el)
//   history.js: remember(before, name), restore(state)
//   text-editing.js: finishText(), editText(el, point, all), sizeText(el, mode, width, height)
//   design-edits.js: editor.persistence (isAuthored(el), capture()) in live composition
//   keyboard.js: closeMenu()
//   overlay.js: paint(), setCursor(value), paintHover(target), showMarquee(rect),
//     showGuides(lines), isOverlayEvent(event), isReorderGripEvent(event), canReorder(el),
//     reorderMove(gesture, event), clearReorder(gesture), spacingMove(gesture, dx, dy, event)
//   layer-transfer.js: transferableLayer(el, clientX, clientY), transferAuthoredTree(el),
//     dropParentForLayer(el, x, y)
//
// Defined here:
//   startGestures()                    adds the pointer listeners
//   rawHit(event), morvexHitTarget(root, x, y, valid)
//   startTransform(kind, event, edge)  opens a move, resize, scale or rotate gesture
//                                      (returns it, or null when none could start)
//   gestureRecord(kind, event)         a new gesture record
//   snapshotGeometry(el), deltaFor(item, dx, dy), moveItem(item, dx, dy), boundsOf(list)
//   snapCandidates(), snapMove(dx, dy, event), snapResize(width, height, event)
//   cloneSelection(offset)             copies the selection in place; the copies become it
//   endGesture(), cancelGesture()      cancelGesture returns whether a gesture was open
//   showHover(target, notify), updateHover(event)
//   create(kind, parent, x, y, width, height), insertionParent(), pointIn(parent, x, y)
//   swallowEvent(event), capturePointer(event)
//
// editor.lastPointer holds the last pointer move: x, y, clientX, clientY, screenX, screenY,
// target, the four modifier flags and composedPath().

const gestureStepNames = {
    move : "Move layer",
    reorder : "Reorder layer",
    resize : "Resize layer",
    scale : "Scale layer",
    rotate : "Rotate layer",
    draw : "Draw layer",
    spacing : "Adjust spacing",
};
const gestureDragThreshold = 4;
const gestureTextDrawThreshold = 8;
const gestureSnapDistance = 4;
const gestureDefaultSize = {
    width : 200,
    height : 140
};
const gestureTransferRefusal =
    "This layer belongs to the live React source. Move authored text, shapes, and images between frames; use the " +
    "component library to place another live instance.";
const gesturePlaceholderImage =
    "data:image/svg+xml," +
    encodeURIComponent(
        '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="140" viewBox="0 0 200 140">' +
        '<rect width="200" height="140" fill="#e8e5ff"/>' +
        '<text x="100" y="75" text-anchor="middle" dominant-baseline="middle" font-family="sans-serif" ' +
        'font-size="18" fill="#67538b">Image</text></svg>');

function swallowEvent(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
}

function gestureZoom() { return Math.max(0.01, editor.zoom || 1); }

function gestureFinishText() {
    if (typeof finishText === "function") finishText();
}

function gestureCloseMenu() {
    if (typeof closeMenu === "function") closeMenu();
}

function gesturePaint() {
    if (typeof paint === "function") paint();
}

function gestureCursor(value) {
    if (typeof setCursor === "function") setCursor(value);
}

function gestureSelected(el) { return editor.selection.includes(el); }

// Untrusted events cannot take the pointer; a gesture still follows the
// document-level listeners.
function capturePointer(event) {
    try {
        document.documentElement.setPointerCapture(event.pointerId);
    } catch (error) {
    }
}

function gestureReleasePointer(pointerId) {
    try {
        if (document.documentElement.hasPointerCapture(pointerId))
            document.documentElement.releasePointerCapture(pointerId);
    } catch (error) {
    }
}

// Tools -----------------------------------------------------------------------------------------------------

function gestureCursorForTool(target) {
    switch (editor.tool) {
    case "text":
        return target && canText(target) ? "text" : "crosshair";
    case "frame":
    case "shape":
        return "crosshair";
    case "hand":
        return "grab";
    default:
        return "default";
    }
}

function gesturePanning() { return editor.spaceHeld || editor.tool === "hand"; }

// Hit testing ----------------------------------------------------------------------------------------------

const gestureUnhittableTags = new Set([ "SCRIPT", "STYLE", "LINK", "META", "BR" ]);

function morvexHitTarget(root, x, y, valid) {
    for (const el of document.elementsFromPoint(x, y)) {
        if (el === root || !root.contains(el)) continue;
        if (el.closest("[data-morvex-overlay]")) continue;
        if (gestureUnhittableTags.has(el.tagName)) continue;
        if (valid && !valid(el)) continue;
        return el;
    }
    return null;
}

function gestureBoxContains(rect, x, y) {
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// A page's popover rendered outside the root belongs to the layer that
// controls it.
function gesturePortalOwner(el) {
    const ids = new Set();
    for (let node = el; node && node.nodeType === Node.ELEMENT_NODE; node = node.parentElement)
        if (node.id) ids.add(node.id);
    if (!ids.size) return null;
    for (const candidate of editor.root.querySelectorAll("[aria-controls]")) {
        const names = candidate.getAttribute("aria-controls").split(/\s+/);
        if (names.some(name => ids.has(name))) return candidate;
    }
    return null;
}

function rawHit(event) {
    const root = editor.root;
    const x = event.clientX;
    const y = event.clientY;
    if (typeof event.composedPath === "function" && isOverlayEvent(event)) return null;
    let el = event.target instanceof Element ? event.target : document.elementFromPoint(x, y);
    if (el && el.closest("[data-morvex-overlay]")) {
        el = morvexHitTarget(root, x, y);
        if (!el) {
            const layers = nodes().filter(node => !hidden(node) &&
                                                  gestureBoxContains(node.getBoundingClientRect(), x, y));
            el = layers.length ? layers[layers.length - 1] : null;
        }
    }
    if (el && !root.contains(el)) el = gesturePortalOwner(el);
    if (!el || el === root || !root.contains(el)) return null;
    const layerEl = el.closest("[data-morvex-node]");
    if (!layerEl || layerEl === root || !root.contains(layerEl)) return null;
    return textOwner(layerEl);
}

// Hover ----------------------------------------------------------------------------------------------------

function showHover(target, notify) {
    const visible = target && target.isConnected && !hidden(target) ? target : null;
    const id = visible ? idOf(visible) : null;
    if (id !== editor.hoverID) {
        editor.hoverID = id;
        if (notify) post({kind : "hover", id});
    }
    if (typeof paintHover === "function") paintHover(visible);
}

function gestureHideHover() { showHover(null, true); }

function updateHover(event) {
    if (!editor.enabled || editor.gesture || editor.menuOpen || editor.editingText) {
        gestureHideHover();
        return;
    }
    if (gesturePanning()) {
        gestureCursor("grab");
        gestureHideHover();
        return;
    }
    if (event && typeof event.composedPath === "function" && isReorderGripEvent(event)) return;
    const target = event ? pick(rawHit(event)) : null;
    showHover(target, true);
    gestureCursor(gestureCursorForTool(target));
}

function gestureRecordPointer(event) {
    editor.lastPointer = {
        path : typeof event.composedPath === "function" ? event.composedPath() : [],
        composedPath() { return this.path; },
        x : event.clientX,
        y : event.clientY,
        clientX : event.clientX,
        clientY : event.clientY,
        screenX : event.screenX,
        screenY : event.screenY,
        target : event.target,
        shiftKey : event.shiftKey,
        altKey : event.altKey,
        ctrlKey : event.ctrlKey,
        metaKey : event.metaKey,
    };
}

// Geometry -------------------------------------------------------------------------------------------------

function gestureAngle(text) {
    if (!text || text === "none") return 0;
    const match = /(-?[\d.]+(?:e[-+]?\d+)?)(deg|rad|turn|grad)?\s*$/i.exec(text.trim());
    if (!match) return 0;
    const value = parseFloat(match[1]);
    switch ((match[2] || "deg").toLowerCase()) {
    case "rad":
        return (value * 180) / Math.PI;
    case "turn":
        return value * 360;
    case "grad":
        return value * 0.9;
    default:
        return value;
    }
}

function gestureScaleFactors(text) {
    if (!text || text === "none") return [ 1, 1 ];
    const parts = text.trim().split(/\s+/).map(
        part => (part.endsWith("%") ? parseFloat(part) / 100 : parseFloat(part)));
    const sx = Number.isFinite(parts[0]) ? parts[0] : 1;
    const sy = Number.isFinite(parts[1]) ? parts[1] : sx;
    return [ sx, sy ];
}

// The linear part (a, b, c, d) of one element's own transforms as the
// browser applies them: rotate, then scale, then transform.
function gestureOwnMatrix(el) {
    const style = getComputedStyle(el);
    let matrix = new DOMMatrix();
    const angle = gestureAngle(style.rotate);
    if (angle) matrix = matrix.rotate(angle);
    const [sx, sy] = gestureScaleFactors(style.scale);
    if (sx !== 1 || sy !== 1) matrix = matrix.scale(sx, sy);
    if (style.transform && style.transform !== "none") {
        try {
            matrix = matrix.multiply(new DOMMatrix(style.transform));
        } catch (error) {
        }
    }
    return matrix;
}

function gestureAncestorMatrix(el) {
    let matrix = new DOMMatrix();
    for (let node = el.parentElement; node && node !== document.documentElement; node = node.parentElement)
        matrix = gestureOwnMatrix(node).multiply(matrix);
    return matrix;
}

function gestureInverse(matrix) {
    const det = matrix.a * matrix.d - matrix.b * matrix.c;
    if (!Number.isFinite(det) || Math.abs(det) < 1e-12) return {a : 1, b : 0, c : 0, d : 1};
    return {a : matrix.d / det, b : -matrix.b / det, c : -matrix.c / det, d : matrix.a / det};
}

function gesturePixels(value) {
    const number = parseFloat(value);
    return Number.isFinite(number) ? number : null;
}

function snapshotGeometry(el) {
    const style = getComputedStyle(el);
    const rect = el.getBoundingClientRect();
    return {
        el,
        left : gesturePixels(style.left) ?? 0,
        top : gesturePixels(style.top) ?? 0,
        width : gesturePixels(style.width) ?? (el.offsetWidth || rect.width),
        height : gesturePixels(style.height) ?? (el.offsetHeight || rect.height),
        rect : {
            left : rect.left,
            top : rect.top,
            right : rect.right,
            bottom : rect.bottom,
            width : rect.width,
            height : rect.height
        },
        scale : gestureScaleFactors(style.scale)[0],
        rotate : gestureAngle(style.rotate),
        inverse : gestureInverse(gestureAncestorMatrix(el)),
    };
}

function deltaFor(item, dx, dy) {
    const m = item.inverse;
    return [ m.a * dx + m.c * dy, m.b * dx + m.d * dy ];
}

function gestureRound(value) { return Math.round(value * 100) / 100; }

function moveItem(item, dx, dy) {
    const [mx, my] = deltaFor(item, dx, dy);
    const el = item.el;
    if (getComputedStyle(el).position === "static") el.style.position = "relative";
    el.style.left = `${gestureRound(item.left + mx)}px`;
    el.style.top = `${gestureRound(item.top + my)}px`;
    el.style.right = "auto";
    el.style.bottom = "auto";
}

function boundsOf(list) {
    let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
    for (const el of list) {
        const rect = el.getBoundingClientRect();
        left = Math.min(left, rect.left);
        top = Math.min(top, rect.top);
        right = Math.max(right, rect.right);
        bottom = Math.max(bottom, rect.bottom);
    }
    if (left === Infinity) return {left : 0, top : 0, right : 0, bottom : 0, width : 0, height : 0};
    return {left, top, right, bottom, width : right - left, height : bottom - top};
}

function pointIn(parent, x, y) {
    const rect = parent.getBoundingClientRect();
    return {
        x : x - rect.left + parent.scrollLeft - parent.clientLeft,
        y : y - rect.top + parent.scrollTop - parent.clientTop,
    };
}

// Snapping -------------------------------------------------------------------------------------------------

function gestureSnapTarget(rect) {
    return {
        xs : [ rect.left, rect.left + rect.width / 2, rect.left + rect.width ],
        ys : [ rect.top, rect.top + rect.height / 2, rect.top + rect.height ],
    };
}

function snapCandidates() {
    const selected = editor.selection;
    const targets = [];
    for (const el of nodes()) {
        if (!editable(el) || shell(el)) continue;
        if (selected.some(chosen => chosen === el || chosen.contains(el) || el.contains(chosen))) continue;
        targets.push(gestureSnapTarget(el.getBoundingClientRect()));
    }
    targets.push(
        gestureSnapTarget({left : 0, top : 0, width : window.innerWidth, height : window.innerHeight}));
    return targets;
}

function gestureTargets(gesture) {
    if (!gesture.snapTargets) gesture.snapTargets = snapCandidates();
    return gesture.snapTargets;
}

function gestureSnapOff(event) { return event.ctrlKey || event.metaKey; }

// Finds the line nearest to any of `edges`, strictly nearer than the
// threshold; ties keep the earlier target and line.
function gestureNearestLine(targets, axis, edges, threshold) {
    let best = threshold;
    let found = null;
    for (const target of targets) {
        for (const line of target[axis]) {
            for (const edge of edges) {
                const distance = Math.abs(line - edge);
                if (distance < best) {
                    best = distance;
                    found = {line, adjust : line - edge};
                }
            }
        }
    }
    return found;
}

function snapMove(dx, dy, event) {
    const gesture = editor.gesture;
    let lockX = false, lockY = false;
    if (event.shiftKey) {
        if (Math.abs(dx) > Math.abs(dy))
            lockY = true;
        else
            lockX = true;
    }
    if (lockX) dx = 0;
    if (lockY) dy = 0;
    if (gestureSnapOff(event)) {
        showGuides([]);
        return {dx, dy};
    }
    const bounds = gesture.bounds;
    const threshold = gestureSnapDistance / gestureZoom();
    const targets = gestureTargets(gesture);
    const guides = [];
    if (!lockX) {
        const left = bounds.left + dx;
        const match = gestureNearestLine(targets, "xs",
                                         [ left, left + bounds.width / 2, left + bounds.width ], threshold);
        if (match) {
            dx += match.adjust;
            guides.push({axis : "x", position : match.line});
        }
    }
    if (!lockY) {
        const top = bounds.top + dy;
        const match = gestureNearestLine(targets, "ys", [ top, top + bounds.height / 2, top + bounds.height ],
                                         threshold);
        if (match) {
            dy += match.adjust;
            guides.push({axis : "y", position : match.line});
        }
    }
    showGuides(guides);
    return {dx, dy};
}

// Where the moving edges of a box of this size lie.
function gestureMovingEdges(gesture, width, height, centred) {
    const bounds = gesture.bounds;
    const edge = gesture.edge;
    const centreX = bounds.left + bounds.width / 2;
    const centreY = bounds.top + bounds.height / 2;
    let x = null, y = null;
    if (edge.includes("e")) x = centred ? centreX + width / 2 : bounds.left + width;
    if (edge.includes("w")) x = centred ? centreX - width / 2 : bounds.right - width;
    if (edge.includes("s")) y = centred ? centreY + height / 2 : bounds.top + height;
    if (edge.includes("n")) y = centred ? centreY - height / 2 : bounds.bottom - height;
    return {x, y};
}

function snapResize(width, height, event) {
    const gesture = editor.gesture;
    if (gestureSnapOff(event)) {
        showGuides([]);
        return {width, height};
    }
    const edge = gesture.edge;
    const centred = event.altKey;
    const factor = centred ? 2 : 1;
    const proportional = event.shiftKey || gesture.kind === "scale";
    const ratio = gesture.bounds.width / Math.max(1, gesture.bounds.height);
    const threshold = gestureSnapDistance / gestureZoom();
    const targets = gestureTargets(gesture);
    const moving = gestureMovingEdges(gesture, width, height, centred);
    const matches = [];
    const consider = (axis, position, lines, size, direction) => {
        for (const line of lines) {
            const distance = line - position;
            if (Math.abs(distance) >= threshold) continue;
            const next = size + distance * direction * factor;
            if (next < 1) continue;
            if (proportional && (axis === "x" ? next / ratio : next * ratio) < 1) continue;
            matches.push({axis, line, size : next, distance : Math.abs(distance)});
        }
    };
    for (const target of targets) {
        if (moving.x !== null) consider("x", moving.x, target.xs, width, edge.includes("w") ? -1 : 1);
        if (moving.y !== null) consider("y", moving.y, target.ys, height, edge.includes("n") ? -1 : 1);
    }
    matches.sort((a, b) => a.distance - b.distance);
    if (proportional) {
        const nearest = matches[0];
        if (nearest && nearest.axis === "x") {
            width = nearest.size;
            height = width / ratio;
        } else if (nearest) {
            height = nearest.size;
            width = height * ratio;
        }
    } else {
        const nearestX = matches.find(match => match.axis === "x");
        const nearestY = matches.find(match => match.axis === "y");
        if (nearestX) width = nearestX.size;
        if (nearestY) height = nearestY.size;
    }
    const reached = gestureMovingEdges(gesture, width, height, centred);
    const guides = [];
    for (const axis of ["x", "y"]) {
        const hit =
            matches.find(match => match.axis === axis && Math.abs(match.line - reached[axis]) <= 0.01);
        if (hit) guides.push({axis, position : hit.line});
    }
    showGuides(guides);
    return {width, height};
}

// Creating layers -------------------------------------------------------------------------------------------

function gestureLayerName(kind) {
    switch (kind) {
    case "text":
        return "Text";
    case "image":
        return "Image";
    case "shape":
        return "Shape";
    default:
        return "Frame";
    }
}

function gestureSize(value) {
    return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.max(1, value) : null;
}

function create(kind, parent, x, y, width, height) {
    const tag = kind === "text" ? "p" : kind === "image" ? "img" : "div";
    const el = document.createElement(tag);
    el.setAttribute("data-morvex-kind", kind);
    el.setAttribute("data-morvex-name", gestureLayerName(kind));
    const style = el.style;
    style.position = "absolute";
    style.boxSizing = "border-box";
    style.left = `${gestureRound(x)}px`;
    style.top = `${gestureRound(y)}px`;
    style.margin = "0";
    const givenWidth = gestureSize(width);
    const givenHeight = gestureSize(height);
    if (kind === "text") {
        el.textContent = "Text";
        style.color = "#222";
        style.font = "24px -apple-system, sans-serif";
    } else {
        style.background = kind === "frame" ? "#fff" : "#dadada";
        style.borderRadius = "0";
        style.width = `${givenWidth ?? gestureDefaultSize.width}px`;
        style.height = `${givenHeight ?? gestureDefaultSize.height}px`;
    }
    if (kind === "image") {
        el.setAttribute("alt", "Image");
        el.setAttribute("src", gesturePlaceholderImage);
    }
    if (getComputedStyle(parent).position === "static") parent.style.position = "relative";
    parent.appendChild(el);
    if (kind === "text") {
        const mode = givenHeight !== null ? "fixed" : givenWidth !== null ? "auto-height" : "auto-width";
        gestureSizeText(el, mode, givenWidth, givenHeight);
    }
    identify();
    return el;
}

function gestureSizeText(el, mode, width, height) {
    if (typeof sizeText === "function") {
        sizeText(el, mode, width ?? null, height ?? null);
        return;
    }
    el.setAttribute("data-morvex-text-sizing", mode);
    el.style.whiteSpace = mode === "auto-width" ? "pre" : "pre-wrap";
    if (mode === "auto-width") {
        el.style.width = "max-content";
        el.style.height = "auto";
        return;
    }
    if (width !== null && width !== undefined) el.style.width = `${Math.max(1, width)}px`;
    if (mode === "auto-height")
        el.style.height = "auto";
    else if (height !== null && height !== undefined)
        el.style.height = `${Math.max(1, height)}px`;
}

function insertionParent() {
    const selected = editor.selection;
    if (selected.length === 1 && isContainer(selected[0]) && editable(selected[0])) return selected[0];
    const scope = editor.scope;
    if (scope && scope.isConnected && editor.root.contains(scope) && !locked(scope)) return scope;
    return editor.root;
}

function gestureDrawParent(leaf) {
    const root = editor.root;
    if (leaf && isContainer(leaf) && editable(leaf)) return leaf;
    const parent = leaf && leaf.parentElement;
    if (parent && (parent === root || root.contains(parent))) return parent;
    return root;
}

// Cloning --------------------------------------------------------------------------------------------------

function cloneSelection(offset) {
    const copies = [];
    for (const el of editor.selection) {
        const copy = cleanClone(el);
        for (const node of [copy, ...copy.querySelectorAll("*")]) {
            node.removeAttribute("data-morvex-node");
            node.removeAttribute("id");
        }
        el.after(copy);
        if (offset) moveItem(snapshotGeometry(copy), 16, 16);
        copies.push(copy);
    }
    identify();
    editor.selection = normalize(copies);
    return editor.selection;
}

// Gestures -------------------------------------------------------------------------------------------------

function gestureRecord(kind, event) {
    return {
        kind,
        x : event.clientX,
        y : event.clientY,
        screenX : event.screenX,
        screenY : event.screenY,
        lastScreenX : event.screenX,
        lastScreenY : event.screenY,
        pointerID : event.pointerId,
        before : null,
        items : [],
        bounds : null,
        edge : "",
        moved : false,
        duplicate : false,
        collapse : null,
    };
}

function gestureBox(rect) { return {x : rect.left, y : rect.top, width : rect.width, height : rect.height}; }

function startTransform(kind, event, edge) {
    const selected = editor.selection;
    if (!selected.length || editor.gesture || selected.some(el => locked(el))) return null;
    gestureFinishText();
    gestureCloseMenu();
    const gesture = gestureRecord(kind, event);
    // The state to undo to is taken when the gesture first moves, before it
    // changes anything: copying a page of thousands of layers would otherwise
    // hold up the press that shows the selection, and a press that never
    // moves changes nothing to undo.
    gesture.items = editor.selection.map(snapshotGeometry);
    gesture.bounds = boundsOf(editor.selection);
    gesture.edge = edge || "";
    gesture.duplicate = kind === "move" && event.altKey;
    if (kind === "rotate") {
        const centre = gestureCentre(gesture.bounds);
        gesture.startAngle = (Math.atan2(event.clientY - centre.y, event.clientX - centre.x) * 180) / Math.PI;
        gesture.angle = 0;
    }
    if (kind === "move" && gesture.items.length === 1 && !event.altKey && canReorder(gesture.items[0].el))
        gesture.kind = "reorder";
    editor.gesture = gesture;
    if (gesture.kind === "move" || gesture.kind === "reorder") {
        post({kind : "layerDragBegin"});
        if (gesture.items.length === 1)
            post({kind : "layerDragPreviewStart", ...gestureBox(gesture.items[0].rect)});
    }
    capturePointer(event);
    return gesture;
}

function gestureCentre(bounds) {
    return {x : bounds.left + bounds.width / 2, y : bounds.top + bounds.height / 2};
}

function gestureStartPan(event) {
    const gesture = gestureRecord("pan", event);
    editor.gesture = gesture;
    gestureHideHover();
    gestureCursor("grabbing");
    capturePointer(event);
}

function gestureStartMarquee(event, base, deep) {
    const gesture = gestureRecord("marquee", event);
    gesture.before = state();
    gesture.base = base;
    gesture.deep = deep;
    editor.gesture = gesture;
    capturePointer(event);
}

function gestureStartDraw(event, leaf) {
    const kind = editor.tool;
    const before = state();
    if (leaf && locked(leaf)) return;
    const parent = gestureDrawParent(leaf);
    const point = pointIn(parent, event.clientX, event.clientY);
    const el = create(kind, parent, point.x, point.y);
    editor.selection = [ el ];
    editor.scope = parent;
    editor.selectionRevision += 1;
    const gesture = gestureRecord("draw", event);
    gesture.before = before;
    gesture.inserted = el;
    gesture.parent = parent;
    gesture.start = {x : event.clientX, y : event.clientY};
    gesture.text = kind === "text";
    gesture.drawn = false;
    if (!gesture.text) {
        gesture.initialSize = {...gestureDefaultSize};
        el.style.width = "0px";
        el.style.height = "0px";
        gesture.moved = true;
    }
    editor.gesture = gesture;
    publish();
    capturePointer(event);
}

// Press ----------------------------------------------------------------------------------------------------

function gestureEditedElement() {
    return editor.editingText ? editor.root.querySelector("[data-morvex-editing]") : null;
}

function gestureOnPress(event) {
    if (event.button !== 0 || event.isPrimary === false) return;
    if (editor.previewing) return;
    if (isOverlayEvent(event)) return;
    if (!editor.enabled) {
        editor.enabled = true;
        post({kind : "activate"});
    }
    const edited = gestureEditedElement();
    if (edited && event.target instanceof Node && edited.contains(event.target)) return;
    if (editor.menuOpen) {
        gestureCloseMenu();
        swallowEvent(event);
        return;
    }
    if (event.detail >= 2) {
        swallowEvent(event);
        return;
    }
    gestureFinishText();
    const leaf = rawHit(event);
    const deep = event.ctrlKey || event.metaKey;
    swallowEvent(event);
    if (editor.gesture) endGesture();
    if (gesturePanning()) {
        gestureStartPan(event);
        return;
    }
    if (editor.tool === "text" && leaf && canText(leaf) && editable(leaf)) {
        editor.tool = "move";
        if (typeof editText === "function")
            editText(leaf, {x : event.clientX, y : event.clientY});
        else
            publish();
        return;
    }
    if (editor.tool === "frame" || editor.tool === "shape" || editor.tool === "text") {
        gestureStartDraw(event, leaf);
        return;
    }
    const target = pick(leaf);
    editor.selectionRevision += 1;
    if (!target || (deep && isContainer(target) && !gestureSelected(target))) {
        const base = event.shiftKey ? editor.selection.slice() : [];
        if (!event.shiftKey) editor.selection = [];
        publish();
        gestureStartMarquee(event, base, deep);
        return;
    }
    if (event.shiftKey) {
        if (gestureSelected(target)) {
            editor.selection = editor.selection.filter(el => el !== target);
        } else {
            const kept = editor.selection.filter(el => !el.contains(target));
            editor.selection = normalize([...kept, target ]);
        }
        publish();
        return;
    }
    let collapse = null;
    if (gestureSelected(target) && editor.selection.length > 1)
        collapse = target;
    else if (!gestureSelected(target))
        editor.selection = [ target ];
    if (!editor.scope || !editor.scope.contains(target)) editor.scope = editor.root;
    publish();
    const gesture = startTransform("move", event);
    if (gesture) gesture.collapse = collapse;
}

// Move -----------------------------------------------------------------------------------------------------

function gestureOnMove(event) {
    gestureRecordPointer(event);
    if (!editor.enabled) return;
    const gesture = editor.gesture;
    if (!gesture) {
        updateHover(event);
        return;
    }
    if (event.pointerId !== undefined && gesture.pointerID !== undefined &&
        event.pointerId !== gesture.pointerID)
        return;
    const dx = event.clientX - gesture.x;
    const dy = event.clientY - gesture.y;
    const zoom = gestureZoom();
    if (gesture.kind === "pan") {
        post({
            kind : "pan",
            dx : event.screenX - gesture.lastScreenX,
            dy : event.screenY - gesture.lastScreenY
        });
        gesture.lastScreenX = event.screenX;
        gesture.lastScreenY = event.screenY;
        swallowEvent(event);
        return;
    }
    const distance = Math.hypot(dx, dy) * zoom;
    if (gesture.kind === "draw" && gesture.text && !gesture.moved &&
        Math.abs(dx) * zoom < gestureTextDrawThreshold)
        return;
    if (!gesture.moved) {
        if (distance < gestureDragThreshold) return;
        gesture.moved = true;
        if (gesture.before === null) gesture.before = state();
        gestureHideHover();
    }
    swallowEvent(event);
    switch (gesture.kind) {
    case "marquee":
        gestureMarqueeStep(gesture, event);
        break;
    case "draw":
        if (distance >= gestureDragThreshold) gesture.drawn = true;
        gestureDrawStep(gesture, dx, dy, event);
        break;
    case "spacing":
        if (typeof spacingMove === "function") spacingMove(gesture, dx, dy, event);
        break;
    case "reorder":
        if (typeof reorderMove === "function") reorderMove(gesture, event);
        post({
            kind : "layerDragPreviewUpdate",
            ...gestureBox({
                ...gesture.items[0].rect,
                left : gesture.items[0].rect.left + dx,
                top : gesture.items[0].rect.top + dy
            }),
            clientX : event.clientX,
            clientY : event.clientY,
        });
        break;
    case "move":
        gestureMoveStep(gesture, dx, dy, event);
        break;
    case "rotate":
        gestureRotateStep(gesture, event);
        break;
    case "resize":
    case "scale":
        gestureResizeStep(gesture, dx, dy, event);
        break;
    }
    gesturePaint();
}

function gestureMarqueeStep(gesture, event) {
    const rect = {
        left : Math.min(gesture.x, event.clientX),
        top : Math.min(gesture.y, event.clientY),
        right : Math.max(gesture.x, event.clientX),
        bottom : Math.max(gesture.y, event.clientY),
    };
    showMarquee(rect);
    const candidates = (gesture.deep ? nodes() : children(editor.scope || editor.root))
                           .filter(el => editable(el) && !shell(el));
    const touched = candidates.filter(el => {
        const box = el.getBoundingClientRect();
        return box.left <= rect.right && box.right >= rect.left && box.top <= rect.bottom &&
               box.bottom >= rect.top;
    });
    editor.selection = normalize([...gesture.base, ...touched ]);
}

function gestureDrawStep(gesture, dx, dy, event) {
    let width = dx;
    let height = dy;
    if (event.shiftKey) {
        const side = Math.max(Math.abs(dx), Math.abs(dy));
        width = (dx < 0 ? -1 : 1) * side;
        height = (dy < 0 ? -1 : 1) * side;
    }
    const el = gesture.inserted;
    const corner = pointIn(gesture.parent, Math.min(gesture.start.x, gesture.start.x + width),
                           Math.min(gesture.start.y, gesture.start.y + height));
    el.style.left = `${gestureRound(corner.x)}px`;
    el.style.top = `${gestureRound(corner.y)}px`;
    const drawnWidth = Math.max(1, Math.abs(width));
    if (gesture.text) {
        gestureSizeText(el, "auto-height", drawnWidth, null);
    } else {
        el.style.width = `${gestureRound(drawnWidth)}px`;
        el.style.height = `${gestureRound(Math.max(1, Math.abs(height)))}px`;
    }
}

function gestureMoveStep(gesture, dx, dy, event) {
    if (gesture.duplicate) {
        gesture.duplicate = false;
        cloneSelection(false);
        gesture.items = editor.selection.map(snapshotGeometry);
    }
    const step = snapMove(dx, dy, event);
    for (const item of gesture.items)
        moveItem(item, step.dx, step.dy);
    if (gesture.items.length === 1) {
        post({
            kind : "layerDragPreviewUpdate",
            ...gestureBox(gesture.items[0].el.getBoundingClientRect()),
            clientX : event.clientX,
            clientY : event.clientY,
        });
    }
}

function gestureRotateStep(gesture, event) {
    const centre = gestureCentre(gesture.bounds);
    let angle =
        (Math.atan2(event.clientY - centre.y, event.clientX - centre.x) * 180) / Math.PI - gesture.startAngle;
    if (event.shiftKey) angle = Math.round(angle / 15) * 15;
    gesture.angle = angle;
    const radians = (angle * Math.PI) / 180;
    const cos = Math.cos(radians);
    const sin = Math.sin(radians);
    for (const item of gesture.items) {
        item.el.style.rotate = `${gestureRound(item.rotate + angle)}deg`;
        if (gesture.items.length < 2) continue;
        const cx = item.rect.left + item.rect.width / 2 - centre.x;
        const cy = item.rect.top + item.rect.height / 2 - centre.y;
        moveItem(item, cx * cos - cy * sin - cx, cx * sin + cy * cos - cy);
    }
}

function gestureResizeStep(gesture, dx, dy, event) {
    const bounds = gesture.bounds;
    const edge = gesture.edge;
    const centred = event.altKey;
    const factor = centred ? 2 : 1;
    let width = bounds.width;
    let height = bounds.height;
    if (edge.includes("w")) width = Math.max(1, bounds.width - dx * factor);
    if (edge.includes("e")) width = Math.max(1, bounds.width + dx * factor);
    if (edge.includes("n")) height = Math.max(1, bounds.height - dy * factor);
    if (edge.includes("s")) height = Math.max(1, bounds.height + dy * factor);
    if (event.shiftKey || gesture.kind === "scale") {
        const ratio = bounds.width / Math.max(1, bounds.height);
        if (edge === "n" || edge === "s") {
            width = height * ratio;
        } else if (edge === "e" || edge === "w") {
            height = width / ratio;
        } else if (Math.abs(width - bounds.width) > Math.abs(height - bounds.height) * ratio) {
            height = width / ratio;
        } else {
            width = height * ratio;
        }
    }
    ({width, height} = snapResize(width, height, event));
    let left = bounds.left;
    let top = bounds.top;
    if (centred) {
        left = bounds.left + (bounds.width - width) / 2;
        top = bounds.top + (bounds.height - height) / 2;
    } else {
        if (edge.includes("w")) left = bounds.right - width;
        if (edge.includes("n")) top = bounds.bottom - height;
    }
    const sx = width / Math.max(1, bounds.width);
    const sy = height / Math.max(1, bounds.height);
    gesture.size = {width, height};
    for (const item of gesture.items) {
        const el = item.el;
        if (gesture.kind === "scale") {
            el.style.scale = `${gestureRound(item.scale * sx * 10000) / 10000}`;
            el.style.transformOrigin = "0 0";
        } else {
            const [dw, dh] = deltaFor(item, item.rect.width * (sx - 1), item.rect.height * (sy - 1));
            const newWidth = Math.max(1, item.width + dw);
            const newHeight = Math.max(1, item.height + dh);
            el.style.minWidth = "0";
            el.style.minHeight = "0";
            el.style.maxWidth = "none";
            el.style.maxHeight = "none";
            el.style.flexShrink = "0";
            if (canText(el)) {
                const sideways = edge === "e" || edge === "w";
                gestureSizeText(el, sideways ? "auto-height" : "fixed", gestureRound(newWidth),
                                sideways ? null : gestureRound(newHeight));
            } else {
                el.style.width = `${gestureRound(newWidth)}px`;
                el.style.height = `${gestureRound(newHeight)}px`;
            }
        }
        moveItem(item, left - bounds.left + (item.rect.left - bounds.left) * (sx - 1),
                 top - bounds.top + (item.rect.top - bounds.top) * (sy - 1));
    }
}

// Release --------------------------------------------------------------------------------------------------

function gestureDropPoint(event) {
    const last = editor.lastPointer;
    if (event.clientX === 0 && event.clientY === 0 && last && last.clientX !== 0)
        return {x : last.clientX, y : last.clientY};
    return {x : event.clientX, y : event.clientY};
}

function gestureOutsideViewport(point) {
    return point.x < 0 || point.x > window.innerWidth || point.y < 0 || point.y > window.innerHeight;
}

function gesturePersistence() { return editor.persistence || null; }

// In live composition only layers made in the editor may leave the page: the
// rest is rendered by the page's own source, which would render it again.
function gestureReleaseOutside(gesture, point) {
    const item = gesture.items[0];
    const el = item.el;
    if (editor.composition && !transferAuthoredTree(el)) {
        cancelGesture();
        post({kind : "transferError", message : gestureTransferRefusal});
        return;
    }
    if (gesture.kind === "reorder" && typeof clearReorder === "function") clearReorder(gesture);
    const payload = transferableLayer(el, point.x, point.y);
    payload.sourceX = item.rect.left;
    payload.sourceY = item.rect.top;
    // From the pointer's whole travel, for a move too: the moved layer can lag
    // the pointer (snapped, or moves the page never heard), and the drop is
    // where the pointer let go.
    payload.x = item.rect.left + (point.x - gesture.x);
    payload.y = item.rect.top + (point.y - gesture.y);
    editor.gesture = null;
    gestureReleasePointer(gesture.pointerID);
    post({kind : "layerDragPreviewEnd"});
    showGuides([]);
    gestureCursor("default");
    gestureRestoreBefore(gesture);
    publish();
    post({kind : "layerDrop", payload});
}

function gestureReparent(el, point) {
    const parent = dropParentForLayer(el, point.x, point.y);
    if (!parent || parent === el.parentElement) return;
    const rect = el.getBoundingClientRect();
    const place = pointIn(parent, rect.left, rect.top);
    const display = getComputedStyle(parent).display;
    parent.appendChild(el);
    el.style.position = display === "flex" || display === "grid" ? "relative" : "absolute";
    el.style.left = `${gestureRound(place.x)}px`;
    el.style.top = `${gestureRound(place.y)}px`;
    el.style.bottom = "auto";
    el.style.margin = "0";
}

function gestureOnRelease(event) {
    const gesture = editor.gesture;
    if (!gesture) return;
    if (event.pointerId !== undefined && gesture.pointerID !== undefined &&
        event.pointerId !== gesture.pointerID)
        return;
    swallowEvent(event);
    const single = (gesture.kind === "move" || gesture.kind === "reorder") && gesture.moved &&
                   gesture.items.length === 1;
    if (single) {
        const point = gestureDropPoint(event);
        if (gestureOutsideViewport(point)) {
            gestureReleaseOutside(gesture, point);
            return;
        }
        if (gesture.kind === "move") gestureReparent(gesture.items[0].el, point);
    }
    endGesture();
    if (editor.lastPointer) updateHover(editor.lastPointer);
}

function endGesture() {
    const gesture = editor.gesture;
    if (!gesture) return;
    editor.gesture = null;
    gestureReleasePointer(gesture.pointerID);
    if (gesture.kind === "move" || gesture.kind === "reorder") post({kind : "layerDragPreviewEnd"});
    if (gesture.kind === "reorder" && typeof clearReorder === "function") clearReorder(gesture);
    showMarquee(null);
    showGuides([]);
    gestureCursor("default");
    if (gesture.kind === "spacing" && !gesture.moved) {
        gesturePaint();
        return;
    }
    if (gesture.kind === "marquee" || gesture.kind === "pan") {
        publish();
        return;
    }
    if (gesture.kind === "draw") {
        if (!gesture.text && !gesture.drawn) {
            gesture.inserted.style.width = `${gesture.initialSize.width}px`;
            gesture.inserted.style.height = `${gesture.initialSize.height}px`;
        }
        editor.tool = "move";
    }
    if (gesture.moved || gesture.kind === "draw") {
        remember(gesture.before, gestureStepNames[gesture.kind] || "Edit layer");
    } else if (gesture.collapse) {
        setSelection([ gesture.collapse ], editor.scope);
    }
    if (gesture.kind === "draw" && gesture.text && typeof editText === "function")
        editText(gesture.inserted, null, true);
    gesturePaint();
}

// In live composition a restore resets only what the override owns, and a
// gesture's changes are not captured until it ends: capture them first so
// that they are undone too.
function gestureRestoreBefore(gesture) {
    const persistence = gesturePersistence();
    if (editor.composition && persistence && typeof persistence.capture === "function") persistence.capture();
    restore(gesture.before);
}

function cancelGesture() {
    const gesture = editor.gesture;
    if (!gesture) return false;
    editor.gesture = null;
    gestureReleasePointer(gesture.pointerID);
    if (gesture.kind === "move" || gesture.kind === "reorder") post({kind : "layerDragPreviewEnd"});
    if (gesture.kind === "reorder" && typeof clearReorder === "function") clearReorder(gesture);
    if (gesture.kind !== "pan" && gesture.before) gestureRestoreBefore(gesture);
    showMarquee(null);
    showGuides([]);
    gestureCursor("default");
    publish();
    return true;
}

// Double click ---------------------------------------------------------------------------------------------

function gestureOnDoubleClick(event) {
    if (!editor.enabled || editor.previewing || editor.editingText) return;
    if (isOverlayEvent(event)) return;
    const hit = rawHit(event);
    if (!hit || !editable(hit)) return;
    swallowEvent(event);
    endGesture();
    const first = primary();
    if (first && canText(first) && first.contains(hit)) {
        if (typeof editText === "function") editText(first, {x : event.clientX, y : event.clientY});
        return;
    }
    if (first && first.contains(hit)) {
        if (hit === first) {
            setSelection([ first ], first);
            return;
        }
        const child = children(first).find(el => el.contains(hit));
        if (child) setSelection([ child ], first);
        return;
    }
    const target = pick(hit);
    if (target) select(target);
}

// Listeners ------------------------------------------------------------------------------------------------

function gestureOnBlur() {
    cancelGesture();
    editor.spaceHeld = false;
    gestureFinishText();
    gestureCloseMenu();
    gestureHideHover();
    gestureCursor("default");
    gesturePaint();
}

function gestureOnLeave(event) {
    if (event.relatedTarget || editor.gesture) return;
    gestureHideHover();
    gestureCursor("default");
}

function startGestures() {
    listen(window, "pointerdown", gestureOnPress, true);
    listen(document, "pointermove", gestureOnMove, true);
    listen(document, "pointerup", gestureOnRelease, true);
    listen(document, "pointercancel", () => cancelGesture(), true);
    listen(document, "dblclick", gestureOnDoubleClick, true);
    listen(document, "pointerout", gestureOnLeave, true);
    listen(window, "blur", gestureOnBlur);
}
