// The editor's chrome: one host element marked data-morvex-overlay whose open
// shadow root holds the selection box with its handles, labels and rotate
// knob, the hover box, member boxes, marquee, guides, spacing handles, the
// reorder grip and the reorder preview. The host hangs on the document
// element, outside the root, so nothing of it reaches layers, saved HTML,
// overrides or history, and the shadow root keeps page styles off it. Sizes
// are CSS variables divided by the canvas zoom, so the chrome keeps one size
// on screen at any zoom.
//
// Uses from other files:
//   install-begin.js: editor, listen(target, type, handler, options), onDestroy(fn)
//   page-model.js: idOf(el), byID(id), children(el), hidden(el), locked(el), editable(el),
//     isContainer(el), nameOf(el), state(), setSelection(list, scope)
//   history.js: mutate(fn, name)
//   gestures.js: showHover(target, notify), startTransform(kind, event, edge),
//     gestureRecord(kind, event), swallowEvent(event), capturePointer(event),
//     snapshotGeometry(el), deltaFor(item, dx, dy), cancelGesture()
//
// Defined here:
//   startOverlay()                 builds the host, the cursor style sheet and repaint listeners
//   repaint()                      shows or hides the chrome, then paint()
//   paint()                        redraws the chrome from the editor state
//   setHover(id, fromApplication)  hovers a layer; posts "hover" unless the application asked
//   hideHover()                    hides the hover box without a message
//   paintHover(target)             draws the hover box and its child boxes, or hides them
//   setCursor(value)               the page's cursor while the editor is shown
//   showMarquee(rect), showGuides(lines)
//   overlayHost(), overlayShadow(), isOverlayEvent(event), isReorderGripEvent(event)
//   flowChildren(parent), reorderLayout(parent), simpleFlex(parent), canReorder(el),
//   showReorderGrip(el), beginReorder(gesture), reorderMove(gesture, event), clearReorder(gesture)
//   paintSpacing(), spacingHandle(...), spacingChange(el, key, value, event, base),
//   spacingMove(gesture, dx, dy, event)
//
// Gesture fields added here: reorder ({parent, layout, slots, animations}) on a reorder drag;
// slot, el, key, axis, sign, value, items, base and current on a spacing drag.
// The context menu of keyboard.js lives in the same shadow root and takes its look from here.

const overlayChrome = {
    host : null,
    shadow : null,
    cursorStyle : null,
    mask : null,
    parts : {},
    spacingEntry : null,
};

const overlayStyleText = `
:host { all: initial; }
* { box-sizing: border-box; }
.box, .hover, .hover-child, .member, .marquee, .guide, .reorder-preview, .reorder-slot, .region {
  position: fixed; pointer-events: none; display: none;
}
.box { border: var(--line) solid #9b87ff; }
.label, .dimensions {
  position: absolute; background: #8064ef; color: #fff; font: var(--font)/1.2 -apple-system, sans-serif;
  padding: var(--pad); white-space: nowrap; max-width: 240px; overflow: hidden; text-overflow: ellipsis;
  pointer-events: none; display: flex; align-items: center; gap: var(--pad);
}
.label { left: calc(-1 * var(--line)); bottom: 100%; }
.dimensions { left: 50%; top: calc(100% + 4px); transform: translateX(-50%); }
.handle { position: absolute; width: var(--hit); height: var(--hit); margin: calc(var(--hit) / -2) 0 0 calc(var(--hit) / -2);
  pointer-events: auto; display: flex; align-items: center; justify-content: center; }
.handle::after { content: ""; width: var(--dot); height: var(--dot); background: #fff; border: var(--line) solid #8064ef; }
.handle[data-edge="nw"] { left: 0%; top: 0%; cursor: nw-resize; }
.handle[data-edge="ne"] { left: 100%; top: 0%; cursor: ne-resize; }
.handle[data-edge="se"] { left: 100%; top: 100%; cursor: se-resize; }
.handle[data-edge="sw"] { left: 0%; top: 100%; cursor: sw-resize; }
.edge { position: absolute; pointer-events: auto; }
.edge[data-edge="n"] { left: 8%; width: 84%; height: var(--hit); bottom: 100%; cursor: n-resize; }
.edge[data-edge="s"] { left: 8%; width: 84%; height: var(--hit); top: 100%; cursor: s-resize; }
.edge[data-edge="w"] { top: 8%; height: 84%; width: var(--hit); right: 100%; cursor: w-resize; }
.edge[data-edge="e"] { top: 8%; height: 84%; width: var(--hit); left: 100%; cursor: e-resize; }
.rotate { position: absolute; left: 50%; top: calc(-1 * var(--rotation)); width: var(--hit); height: var(--hit);
  margin: calc(var(--hit) / -2) 0 0 calc(var(--hit) / -2); pointer-events: auto; cursor: crosshair; }
.rotate::after { content: ""; position: absolute; inset: 25%; border-radius: 50%; background: #fff;
  border: var(--line) solid #8064ef; }
.locked .handle, .locked .edge, .locked .rotate { display: none; }
.hover { border: var(--line) solid #9b87ff; background: transparent; opacity: 0.6; }
.hover-child { border: var(--line) dashed #9b87ff; opacity: 0.65; }
.member { border: var(--line) dashed #9b87ff; opacity: 0.6; }
.marquee { border: var(--line) solid #9b87ff; background: #9b87ff22; }
.guide { background: #e55d9e; }
.grip { all: unset; position: relative; flex: none; width: calc(16 * var(--line)); height: calc(14 * var(--line));
  cursor: grab; pointer-events: auto; opacity: 0.75; border-radius: calc(4 * var(--line)); }
.grip:hover { opacity: 1; }
.grip:focus-visible { outline: var(--line) solid #fff; }
.grip span { position: absolute; width: calc(3 * var(--line)); height: calc(3 * var(--line)); border-radius: 50%;
  background: #fff; }
.grip span:nth-child(1) { left: calc(5.5 * var(--line)); top: calc(4.5 * var(--line)); }
.grip span:nth-child(2) { left: calc(10.5 * var(--line)); top: calc(4.5 * var(--line)); }
.grip span:nth-child(3) { left: calc(5.5 * var(--line)); top: calc(9.5 * var(--line)); }
.grip span:nth-child(4) { left: calc(10.5 * var(--line)); top: calc(9.5 * var(--line)); }
.grip[hidden] { display: none; }
.reorder-preview { outline: var(--line) solid #438aff; overflow: hidden; opacity: 0.85; }
.reorder-slot { background: #438aff26; outline: var(--line) solid #438aff; }
.layout { position: fixed; inset: 0; pointer-events: none; }
.spacing { position: fixed; pointer-events: auto; display: flex; align-items: center; justify-content: center; }
.spacing .bar { width: var(--grip-long); height: var(--grip-short); background: #8064ef; opacity: 0.38;
  border-radius: var(--grip-short); }
.spacing[data-axis="x"] .bar { width: var(--grip-short); height: var(--grip-long); }
.spacing:hover .bar, .spacing.active .bar { opacity: 1; }
.spacing .badge { position: absolute; display: none; background: #28272d; color: #fff;
  font: var(--font)/1.2 -apple-system, sans-serif; font-variant-numeric: tabular-nums;
  padding: var(--badge-pad); border-radius: var(--badge-radius); white-space: nowrap;
  bottom: calc(100% + var(--badge-offset)); }
.spacing[data-axis="x"] .badge { bottom: auto; left: calc(100% + var(--badge-offset)); }
.spacing:hover .badge, .spacing.active .badge, .spacing.entering .badge { display: block; }
.spacing input { width: calc(56 * var(--line)); background: #28272d; color: #fff; border: var(--line) solid #8064ef;
  font: var(--font)/1.2 -apple-system, sans-serif; padding: var(--pad); border-radius: var(--badge-radius); }
.region { background: #8064ef12; outline: var(--line) solid #8064ef35; }
.region.shown { display: block; }
.layout.spacing-drag .spacing:not(.active) { visibility: hidden; }
.menu { position: fixed; pointer-events: auto; display: flex; flex-direction: column; min-width: 190px;
  max-width: 300px; max-height: 75vh; overflow-y: auto; padding: 5px; background: #27262d; color: #eee;
  border: 1px solid #57535e; border-radius: 8px; box-shadow: 0 5px 25px #0006; font: 12px -apple-system, sans-serif; }
.menu-item { all: unset; display: block; padding: 6px 9px; border-radius: 4px; white-space: pre; cursor: default; }
.menu-item:hover, .menu-item:focus { background: #69519b; }
.menu-caption { font-size: 10px; color: #aaa; padding: 6px 9px; }
.menu-separator { height: 1px; background: #ffffff20; margin: 4px 0; }
`;

function overlayHost() { return overlayChrome.host; }

function overlayShadow() { return overlayChrome.shadow; }

function isOverlayEvent(event) {
    const host = overlayChrome.host;
    if (!host || !event || typeof event.composedPath !== "function") return false;
    return event.composedPath().includes(host);
}

function isReorderGripEvent(event) {
    const grip = overlayChrome.parts.grip;
    if (!grip || !event || typeof event.composedPath !== "function") return false;
    return event.composedPath().includes(grip);
}

function overlayElement(tag, className, parent) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (parent) parent.appendChild(el);
    return el;
}

function overlayPlace(el, rect) {
    el.style.left = `${rect.left}px`;
    el.style.top = `${rect.top}px`;
    el.style.width = `${Math.max(0, rect.width)}px`;
    el.style.height = `${Math.max(0, rect.height)}px`;
    el.style.display = "block";
}

function overlayHide(el) { el.style.display = "none"; }

// The root as a selector for the cursor sheet's first rule.
function overlayRootSelector() {
    const root = editor.root;
    if (root.hasAttribute("data-morvex-design-root")) return "[data-morvex-design-root]";
    if (root.id === "storybook-root") return "#storybook-root";
    return "body";
}

function overlayBuildCursorStyle() {
    const style = document.createElement("style");
    style.setAttribute("data-morvex-overlay", "cursor");
    const root = overlayRootSelector();
    style.textContent =
        `html, body, ${root}, ${root} * { cursor: default !important; user-select: none !important; ` +
        `-webkit-user-select: none !important; }\n` +
        `iframe { pointer-events: none !important; }\n` +
        `[data-morvex-editing], [data-morvex-editing] * { -webkit-user-modify: read-write !important; ` +
        `cursor: text !important; user-select: text !important; -webkit-user-select: text !important; }\n`;
    (document.head || document.documentElement).appendChild(style);
    return style;
}

function setCursor(value) {
    const sheet = overlayChrome.cursorStyle && overlayChrome.cursorStyle.sheet;
    if (!sheet || !sheet.cssRules.length) return;
    // Any change to the rule restyles the whole page, so an unchanged cursor
    // (every step of a drag asks again) leaves it alone.
    const rule = sheet.cssRules[0].style;
    const cursor = value || "default";
    if (rule.getPropertyValue("cursor") === cursor && rule.getPropertyPriority("cursor") === "important")
        return;
    rule.setProperty("cursor", cursor, "important");
}

function overlayBuildBox(shadow) {
    const parts = overlayChrome.parts;
    const box = overlayElement("div", "box", shadow);
    const label = overlayElement("div", "label", box);
    const grip = overlayElement("button", "grip", label);
    grip.type = "button";
    grip.setAttribute("aria-label", "Drag to reorder");
    for (let dot = 0; dot < 4; dot += 1)
        overlayElement("span", "", grip);
    grip.hidden = true;
    const labelText = overlayElement("span", "label-text", label);
    const dimensions = overlayElement("div", "dimensions", box);
    const rotate = overlayElement("div", "rotate", box);
    rotate.title = "Rotate · Shift snaps to 15°";
    for (const edge of ["nw", "ne", "se", "sw"]) {
        const handle = overlayElement("div", "handle", box);
        handle.dataset.edge = edge;
        handle.title = "Resize · Shift keeps proportions · Alt from center";
        listen(handle, "pointerdown", event => overlayHandlePress(event, edge));
    }
    for (const edge of ["n", "s", "w", "e"]) {
        const strip = overlayElement("div", "edge", box);
        strip.dataset.edge = edge;
        listen(strip, "pointerdown", event => overlayHandlePress(event, edge));
    }
    listen(rotate, "pointerdown", overlayRotatePress);
    listen(grip, "pointerdown", overlayGripPress);
    Object.assign(parts, {box, label, grip, labelText, dimensions, rotate});
}

function startOverlay() {
    const host = document.createElement("div");
    host.setAttribute("data-morvex-overlay", "design-editor");
    host.setAttribute("style", "all:initial;position:fixed;inset:0;pointer-events:none;z-index:2147483647;");
    const shadow = host.attachShadow({mode : "open"});
    overlayElement("style", "", shadow).textContent = overlayStyleText;
    overlayChrome.host = host;
    overlayChrome.shadow = shadow;
    const parts = overlayChrome.parts;
    parts.hover = overlayElement("div", "hover", shadow);
    parts.hoverChildren = overlayElement("div", "", shadow);
    parts.members = overlayElement("div", "", shadow);
    parts.layout = overlayElement("div", "layout", shadow);
    overlayBuildBox(shadow);
    parts.marquee = overlayElement("div", "marquee", shadow);
    parts.guides = overlayElement("div", "", shadow);
    parts.preview = overlayElement("div", "reorder-preview", shadow);
    parts.slot = overlayElement("div", "reorder-slot", shadow);
    document.documentElement.appendChild(host);
    overlayChrome.cursorStyle = overlayBuildCursorStyle();

    const observer = new ResizeObserver(() => paint());
    observer.observe(editor.root);
    listen(window, "resize", overlayViewportMoved);
    listen(window, "scroll", overlayViewportMoved, true);
    onDestroy(() => {
        observer.disconnect();
        overlayChrome.host.remove();
        overlayChrome.cursorStyle.remove();
        if (overlayChrome.mask) overlayChrome.mask.remove();
        overlayChrome.host = null;
        overlayChrome.shadow = null;
        overlayChrome.cursorStyle = null;
        overlayChrome.mask = null;
    });
    repaint();
}

function overlayViewportMoved() {
    paint();
    hideHover();
}

function repaint() {
    if (!overlayChrome.host) return;
    // A press on an inactive page enables the editor at once, but its chrome
    // returns only when the application makes the page active.
    const shown = editor.enabled && editor.active !== false;
    overlayChrome.host.style.display = shown ? "block" : "none";
    overlayChrome.cursorStyle.disabled = !shown;
    if (overlayChrome.cursorStyle.sheet) overlayChrome.cursorStyle.sheet.disabled = !shown;
    paint();
}

// Zoom variables
// ---------------------------------------------------------------------------------------------

function overlaySetZoomVariables() {
    const z = Math.max(0.1, editor.zoom || 1);
    const host = overlayChrome.host;
    const set = (name, value) => host.style.setProperty(name, value);
    set("--line", `${1 / z}px`);
    set("--hit", `${14 / z}px`);
    set("--dot", `${6 / z}px`);
    set("--font", `${10 / z}px`);
    set("--pad", `${3 / z}px`);
    set("--rotation", `${24 / z}px`);
    set("--grip-long", `${16 / z}px`);
    set("--grip-short", `${3 / z}px`);
    set("--badge-offset", `${6 / z}px`);
    set("--badge-pad", `${4 / z}px ${6 / z}px`);
    set("--badge-radius", `${4 / z}px`);
}

// Painting
// ---------------------------------------------------------------------------------------------------

function overlayRect(el) {
    const rect = el.getBoundingClientRect();
    return {
        left : rect.left,
        top : rect.top,
        width : rect.width,
        height : rect.height,
        right : rect.right,
        bottom : rect.bottom
    };
}

function overlayBounds(list) {
    let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
    for (const el of list) {
        const rect = el.getBoundingClientRect();
        left = Math.min(left, rect.left);
        top = Math.min(top, rect.top);
        right = Math.max(right, rect.right);
        bottom = Math.max(bottom, rect.bottom);
    }
    return {left, top, right, bottom, width : right - left, height : bottom - top};
}

function paint() {
    if (!overlayChrome.host) return;
    const parts = overlayChrome.parts;
    overlaySetZoomVariables();
    parts.members.replaceChildren();
    paintSpacing();
    const selection = editor.selection;
    const gesture = editor.gesture;
    const single = selection.length === 1 ? selection[0] : null;
    // The grip is hidden while a gesture runs, whatever the layout says.
    if (editor.enabled && single && !gesture && canReorder(single))
        showReorderGrip(single);
    else
        parts.grip.hidden = true;
    const visible = selection.filter(el => el.isConnected && !hidden(el));
    const hideBox = !editor.enabled || !selection.length || editor.editingText || editor.tool === "hand" ||
                    editor.spaceHeld || !visible.length ||
                    (gesture && gesture.kind === "reorder" && gesture.moved);
    if (hideBox) {
        overlayHide(parts.box);
    } else {
        overlayPlace(parts.box, overlayBounds(visible));
        parts.labelText.textContent =
            selection.length > 1 ? `${selection.length} layers` : nameOf(selection[selection.length - 1]);
        if (gesture && gesture.kind === "rotate") {
            parts.dimensions.textContent = `${Math.round(gesture.angle || 0)}°`;
        } else {
            const bounds = overlayBounds(visible);
            parts.dimensions.textContent = `${Math.round(bounds.width)} × ${Math.round(bounds.height)}`;
        }
        parts.box.classList.toggle("locked", selection.some(el => locked(el)));
        if (selection.length > 1)
            for (const el of visible)
                overlayPlace(overlayElement("div", "member", parts.members), overlayRect(el));
    }
    if (editor.hoverID !== null && editor.hoverID !== undefined && !gesture) {
        const hovered = byID(editor.hoverID);
        paintHover(hovered && !hidden(hovered) ? hovered : null);
    }
}

function paintHover(target) {
    if (!overlayChrome.host) return;
    const parts = overlayChrome.parts;
    parts.hoverChildren.replaceChildren();
    if (!target || !target.isConnected || !editor.enabled) {
        overlayHide(parts.hover);
        return;
    }
    overlayPlace(parts.hover, overlayRect(target));
    for (const child of children(target)) {
        if (hidden(child)) continue;
        overlayPlace(overlayElement("div", "hover-child", parts.hoverChildren), overlayRect(child));
    }
}

function hideHover() {
    if (!overlayChrome.host) return;
    overlayHide(overlayChrome.parts.hover);
    overlayChrome.parts.hoverChildren.replaceChildren();
}

function setHover(id, fromApplication) {
    const target = id === null || id === undefined ? null : byID(String(id));
    showHover(target, !fromApplication);
}

function showMarquee(rect) {
    if (!overlayChrome.host) return;
    const marquee = overlayChrome.parts.marquee;
    if (!rect) {
        overlayHide(marquee);
        return;
    }
    overlayPlace(
        marquee,
        {left : rect.left, top : rect.top, width : rect.right - rect.left, height : rect.bottom - rect.top});
}

// lines: [{axis: "x" | "y", position}]; an "x" line is vertical.
function showGuides(lines) {
    if (!overlayChrome.host) return;
    const guides = overlayChrome.parts.guides;
    guides.replaceChildren();
    const thickness = 1 / Math.max(0.1, editor.zoom || 1);
    for (const line of lines || []) {
        const guide = overlayElement("div", "guide", guides);
        guide.dataset.axis = line.axis;
        if (line.axis === "x")
            overlayPlace(guide, {
                left : line.position - thickness / 2,
                top : 0,
                width : thickness,
                height : window.innerHeight
            });
        else
            overlayPlace(guide, {
                left : 0,
                top : line.position - thickness / 2,
                width : window.innerWidth,
                height : thickness
            });
    }
}

// Handle presses
// ---------------------------------------------------------------------------------------------

function overlayHandlePress(event, edge) {
    if (event.button !== 0 || !editor.enabled || editor.previewing) return;
    swallowEvent(event);
    startTransform(editor.tool === "scale" ? "scale" : "resize", event, edge);
}

function overlayRotatePress(event) {
    if (event.button !== 0 || !editor.enabled || editor.previewing) return;
    swallowEvent(event);
    startTransform("rotate", event);
}

function overlayGripPress(event) {
    if (event.button !== 0 || !editor.enabled || editor.previewing) return;
    swallowEvent(event);
    const el = editor.selection.length === 1 ? editor.selection[0] : null;
    if (!el) return;
    setSelection([ el ], el.parentElement || editor.root);
    overlayChrome.parts.grip.hidden = true;
    startTransform("move", event);
}

// Reorder
// ----------------------------------------------------------------------------------------------------

// What the layout says of a parent's children, read once per page change: a
// press, every repaint and every step of a drag ask again, and a parent of a
// thousand children answers slowly.
const overlayLayoutReads = {
    epoch : -1,
    flow : new Map(),
    layout : new Map()
};

function overlayLayoutRead(kind, parent, read) {
    const epoch = pageEpoch();
    if (overlayLayoutReads.epoch !== epoch) {
        overlayLayoutReads.epoch = epoch;
        overlayLayoutReads.flow.clear();
        overlayLayoutReads.layout.clear();
    }
    const reads = overlayLayoutReads[kind];
    if (!reads.has(parent)) reads.set(parent, read(parent));
    return reads.get(parent);
}

function flowChildren(parent) { return overlayLayoutRead("flow", parent, readFlowChildren).slice(); }

function readFlowChildren(parent) {
    return [...parent.children ].filter(child => {
        if (idOf(child) === null || hidden(child)) return false;
        const position = getComputedStyle(child).position;
        return position !== "absolute" && position !== "fixed";
    });
}

const overlayBlockDisplays = new Set([ "block", "flow-root", "list-item" ]);
const overlayBlockChildDisplays = new Set([ "block", "flow-root", "list-item", "flex", "grid", "table" ]);

// Only where document order drives the layout: with authored order or grid
// placement, moving a node in the DOM may not move it on screen.
function reorderLayout(parent) { return overlayLayoutRead("layout", parent, readReorderLayout); }

function readReorderLayout(parent) {
    const style = getComputedStyle(parent);
    const flow = flowChildren(parent);
    const display = style.display;
    if (display === "flex" || display === "inline-flex") {
        if (flow.some(child => getComputedStyle(child).order !== "0")) return null;
        if (style.flexWrap !== "nowrap") return "spatial";
        return style.flexDirection.startsWith("column") ? "vertical" : "horizontal";
    }
    if (display === "grid" || display === "inline-grid") {
        const placed = child => {
            const own = getComputedStyle(child);
            return own.order !== "0" || own.gridRowStart !== "auto" || own.gridRowEnd !== "auto" ||
                   own.gridColumnStart !== "auto" || own.gridColumnEnd !== "auto";
        };
        return flow.some(placed) ? null : "spatial";
    }
    if (overlayBlockDisplays.has(display) && style.columnCount === "auto" && style.columnWidth === "auto" &&
        style.writingMode === "horizontal-tb") {
        const stacked = flow.every(child => {
            const own = getComputedStyle(child);
            return own.float === "none" && overlayBlockChildDisplays.has(own.display);
        });
        return stacked ? "vertical" : null;
    }
    return null;
}

function canReorder(el) {
    const root = editor.root;
    if (!el || el === root || !editable(el)) return false;
    const parent = el.parentElement;
    if (!parent || (parent !== root && !root.contains(parent))) return false;
    if (reorderLayout(parent) === null) return false;
    const flow = flowChildren(parent);
    return flow.length > 1 && flow.includes(el);
}

function showReorderGrip(el) {
    const grip = overlayChrome.parts.grip;
    const shown = editor.tool === "move" && !editor.gesture && !editor.editingText && !editor.spaceHeld;
    grip.hidden = !shown;
    if (!shown) return;
    const parent = el.parentElement;
    const parentName = parent === editor.root ? "the page" : nameOf(parent);
    grip.title = `Drag ${nameOf(el)} to reorder within ${parentName}`;
}

function overlayFloatingCopy(el, rect) {
    const copy = el.cloneNode(true);
    const sources = [ el, ...el.querySelectorAll("*") ];
    const copies = [ copy, ...copy.querySelectorAll("*") ];
    sources.forEach((source, index) => {
        const target = copies[index];
        const computed = getComputedStyle(source);
        for (const name of [...target.getAttributeNames()]) {
            if (name === "id" || name === "data-morvex-node" || name === "contenteditable" ||
                name.startsWith("on"))
                target.removeAttribute(name);
        }
        for (let i = 0; i < computed.length; i += 1) {
            const property = computed[i];
            target.style.setProperty(property, computed.getPropertyValue(property));
        }
        target.style.setProperty("pointer-events", "none");
        target.style.setProperty("animation", "none");
        target.style.setProperty("transition", "none");
        // The copy is only a picture: an embedded page must not load and run a second time.
        if (target.matches("iframe,frame,object,embed")) {
            target.removeAttribute("srcdoc");
            target.removeAttribute("data");
            target.setAttribute("src", "about:blank");
        }
    });
    const style = copy.style;
    style.setProperty("position", "absolute");
    style.setProperty("left", "0");
    style.setProperty("top", "0");
    style.setProperty("margin", "0");
    style.setProperty("width", `${rect.width}px`);
    style.setProperty("height", `${rect.height}px`);
    style.setProperty("transform", "none");
    style.setProperty("scale", "none");
    style.setProperty("rotate", "none");
    return copy;
}

function beginReorder(gesture) {
    const item = gesture.items[0];
    const el = item.el;
    const parent = el.parentElement;
    gesture.reorder = {
        parent,
        layout : reorderLayout(parent) || "vertical",
        slots : flowChildren(parent).map(child => ({el : child, rect : overlayRect(child)})),
        animations : [],
    };
    const preview = overlayChrome.parts.preview;
    preview.replaceChildren(overlayFloatingCopy(el, item.rect));
    overlayPlace(preview, item.rect);
    if (!overlayChrome.mask) {
        const mask = document.createElement("style");
        mask.setAttribute("data-morvex-overlay", "reorder-mask");
        (document.head || document.documentElement).appendChild(mask);
        overlayChrome.mask = mask;
    }
    overlayChrome.mask.textContent =
        `[data-morvex-node="${CSS.escape(idOf(el) || "")}"]{opacity:0!important}`;
}

function overlaySlotDistance(layout, slot, x, y) {
    const rect = slot.rect;
    const centreX = rect.left + rect.width / 2;
    const centreY = rect.top + rect.height / 2;
    if (layout === "vertical") return Math.abs(y - centreY);
    if (layout === "horizontal") return Math.abs(x - centreX);
    const outsideX = Math.max(rect.left - x, 0, x - rect.right);
    const outsideY = Math.max(rect.top - y, 0, y - rect.bottom);
    return Math.hypot(outsideX, outsideY);
}

// Slots keep their start boxes, so siblings sliding under a still pointer do
// not make the choice flip back and forth.
function overlayDestination(reorder, x, y) {
    let best = -1, bestDistance = Infinity, bestCentre = Infinity;
    reorder.slots.forEach((slot, index) => {
        const distance = overlaySlotDistance(reorder.layout, slot, x, y);
        const rect = slot.rect;
        const centre = Math.hypot(x - (rect.left + rect.width / 2), y - (rect.top + rect.height / 2));
        if (distance < bestDistance || (distance === bestDistance && centre < bestCentre)) {
            best = index;
            bestDistance = distance;
            bestCentre = centre;
        }
    });
    return best;
}

function overlayPrefersReducedMotion() {
    return window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function overlayStopAnimations(reorder) {
    for (const animation of reorder.animations)
        animation.cancel();
    reorder.animations = [];
}

function reorderMove(gesture, event) {
    if (!gesture.reorder) beginReorder(gesture);
    const reorder = gesture.reorder;
    const item = gesture.items[0];
    const el = item.el;
    const destination = overlayDestination(reorder, event.clientX, event.clientY);
    const current = flowChildren(reorder.parent);
    if (destination >= 0 && current.indexOf(el) !== destination) {
        overlayStopAnimations(reorder);
        const others = current.filter(child => child !== el);
        const before = new Map(others.map(child => [child, child.getBoundingClientRect()]));
        const reference = others[destination];
        if (reference)
            reference.before(el);
        else if (others.length)
            others[others.length - 1].after(el);
        if (!overlayPrefersReducedMotion()) {
            for (const child of others) {
                const was = before.get(child);
                const now = child.getBoundingClientRect();
                const dx = was.left - now.left;
                const dy = was.top - now.top;
                if (!dx && !dy) continue;
                reorder.animations.push(
                    child.animate([ {translate : `${dx}px ${dy}px`}, {translate : "0px 0px"} ],
                                  {duration : 140, easing : "ease-out"}));
            }
        }
    }
    const travelX = event.clientX - gesture.x;
    const travelY = event.clientY - gesture.y;
    const preview = overlayChrome.parts.preview;
    overlayPlace(preview, {...item.rect, left : item.rect.left + travelX, top : item.rect.top + travelY});
    overlayPlace(overlayChrome.parts.slot, overlayRect(el));
    showGuides([]);
    setCursor("default");
}

function clearReorder(gesture) {
    if (gesture && gesture.reorder) overlayStopAnimations(gesture.reorder);
    if (overlayChrome.mask) overlayChrome.mask.textContent = "";
    if (!overlayChrome.host) return;
    const parts = overlayChrome.parts;
    overlayHide(parts.preview);
    parts.preview.replaceChildren();
    overlayHide(parts.slot);
}

// Spacing
// ----------------------------------------------------------------------------------------------------

const overlayPaddingKeys = [ "padding-top", "padding-bottom", "padding-left", "padding-right" ];
const overlayOppositeSide = {
    "padding-top" : "padding-bottom",
    "padding-bottom" : "padding-top",
    "padding-left" : "padding-right",
    "padding-right" : "padding-left",
};
const overlayGapJustify = new Set([ "normal", "start", "flex-start", "center", "end", "flex-end" ]);

function overlayNumber(text) {
    const value = parseFloat(text);
    return Number.isFinite(value) ? value : 0;
}

function simpleFlex(parent) {
    const style = getComputedStyle(parent);
    if (style.display !== "flex" && style.display !== "inline-flex") return false;
    if (style.flexWrap !== "nowrap") return false;
    return flowChildren(parent).every(child => getComputedStyle(child).order === "0");
}

function overlaySpacingAllowed(el) {
    const gesture = editor.gesture;
    return editor.enabled && editor.selection.length === 1 && el && isContainer(el) && !locked(el) &&
           !editor.editingText && !editor.spaceHeld && editor.tool === "move" &&
           (!gesture || gesture.kind === "spacing");
}

function paintSpacing() {
    const layout = overlayChrome.parts.layout;
    if (overlayChrome.spacingEntry) return;
    layout.replaceChildren();
    const gesture = editor.gesture;
    layout.classList.toggle("spacing-drag", !!gesture && gesture.kind === "spacing");
    const el = editor.selection[0];
    if (!overlaySpacingAllowed(el) || hidden(el)) return;
    const r = el.getBoundingClientRect();
    const sx = r.width / Math.max(1, el.offsetWidth);
    const sy = r.height / Math.max(1, el.offsetHeight);
    const z = Math.max(0.1, editor.zoom || 1);
    const hit = 8 / z;
    const style = getComputedStyle(el);
    const top = overlayNumber(style.paddingTop);
    const bottom = overlayNumber(style.paddingBottom);
    const left = overlayNumber(style.paddingLeft);
    const right = overlayNumber(style.paddingRight);
    const centreX = r.left + r.width / 2;
    const centreY = r.top + r.height / 2;
    const offset = (padding, factor) => Math.max(hit, padding * factor) / 2 + hit / 2;
    const handles = [
        [
            "padding-top", {x : centreX, y : r.top + offset(top, sy)}, "y", 1, top,
            {left : r.left, top : r.top, width : r.width, height : top * sy}
        ],
        [
            "padding-bottom", {x : centreX, y : r.bottom - offset(bottom, sy)}, "y", -1, bottom,
            {left : r.left, top : r.bottom - bottom * sy, width : r.width, height : bottom * sy}
        ],
        [
            "padding-left", {x : r.left + offset(left, sx), y : centreY}, "x", 1, left,
            {left : r.left, top : r.top, width : left * sx, height : r.height}
        ],
        [
            "padding-right", {x : r.right - offset(right, sx), y : centreY}, "x", -1, right,
            {left : r.right - right * sx, top : r.top, width : right * sx, height : r.height}
        ],
    ];
    if (simpleFlex(el) && overlayGapJustify.has(style.justifyContent)) {
        const column = style.flexDirection.startsWith("column");
        const key = column ? "row-gap" : "column-gap";
        const value = overlayNumber(column ? style.rowGap : style.columnGap);
        const boxes =
            flowChildren(el).map(overlayRect).sort((a, b) => (column ? a.top - b.top : a.left - b.left));
        for (let i = 1; i < boxes.length; i += 1) {
            const a = boxes[i - 1];
            const b = boxes[i];
            if (column) {
                const from = Math.max(a.left, b.left), to = Math.min(a.right, b.right);
                if (to < from || b.top - a.bottom < 0) continue;
                handles.push([
                    key, {x : (from + to) / 2, y : (a.bottom + b.top) / 2}, "y", 1, value,
                    {left : from, top : a.bottom, width : to - from, height : b.top - a.bottom}
                ]);
            } else {
                const from = Math.max(a.top, b.top), to = Math.min(a.bottom, b.bottom);
                if (to < from || b.left - a.right < 0) continue;
                handles.push([
                    key, {x : (a.right + b.left) / 2, y : (from + to) / 2}, "x", 1, value,
                    {left : a.right, top : from, width : b.left - a.right, height : to - from}
                ]);
            }
        }
    }
    handles.forEach(([ key, centre, axis, sign, value, region ], slot) =>
                        spacingHandle(el, key, centre, axis, sign, value, region, slot));
}

function spacingHandle(el, key, centre, axis, sign, value, region, slot) {
    const layout = overlayChrome.parts.layout;
    const z = Math.max(0.1, editor.zoom || 1);
    const size = 24 / z;
    const gesture = editor.gesture;
    const active = !!gesture && gesture.kind === "spacing" && gesture.slot === slot;
    const shown = active ? gesture.current : value;
    const area = overlayElement("div", "region", layout);
    overlayPlace(area, region);
    if (!active) overlayHide(area);
    area.classList.toggle("shown", active);
    const handle = overlayElement("div", "spacing", layout);
    handle.dataset.axis = axis;
    handle.dataset.key = key;
    handle.setAttribute("role", "slider");
    handle.setAttribute("aria-label", key);
    handle.setAttribute("aria-valuenow", String(Math.round(shown)));
    handle.title = `${key} · Drag or double-click to enter · Alt links sides`;
    handle.style.cursor = axis === "x" ? "ew-resize" : "ns-resize";
    overlayPlace(handle,
                 {left : centre.x - size / 2, top : centre.y - size / 2, width : size, height : size});
    handle.style.display = "flex";
    handle.classList.toggle("active", active);
    overlayElement("div", "bar", handle);
    overlayElement("div", "badge", handle).textContent = String(Math.round(shown));
    // Plain listeners: the handles are rebuilt on every repaint and go with their elements.
    handle.addEventListener("pointerenter", () => { area.style.display = "block"; });
    handle.addEventListener("pointerleave", () => {
        if (!handle.classList.contains("active")) overlayHide(area);
    });
    handle.addEventListener("pointerdown",
                            event => overlaySpacingPress(event, {el, key, axis, sign, value, slot}));
    handle.addEventListener("dblclick", event => overlaySpacingEntry(event, handle, {el, key}));
    return handle;
}

function overlaySpacingPress(event, spec) {
    if (event.button !== 0 || !editor.enabled || editor.previewing) return;
    swallowEvent(event);
    if (event.detail >= 2 || editor.gesture) return;
    const style = getComputedStyle(spec.el);
    const gesture = gestureRecord("spacing", event);
    Object.assign(gesture, spec);
    gesture.before = state();
    gesture.current = spec.value;
    gesture.items = [ snapshotGeometry(spec.el) ];
    gesture.base = {
        "padding-top" : overlayNumber(style.paddingTop),
        "padding-bottom" : overlayNumber(style.paddingBottom),
        "padding-left" : overlayNumber(style.paddingLeft),
        "padding-right" : overlayNumber(style.paddingRight),
    };
    editor.gesture = gesture;
    capturePointer(event);
}

function spacingMove(gesture, dx, dy, event) {
    const [mx, my] = deltaFor(gesture.items[0], dx, dy);
    const travel = gesture.axis === "x" ? mx : my;
    gesture.current =
        spacingChange(gesture.el, gesture.key, gesture.value + travel * gesture.sign, event, gesture.base);
}

function spacingChange(el, key, value, event, base) {
    let next = Math.max(0, value);
    if (event && event.shiftKey) next = Math.round(next / 10) * 10;
    if (overlayPaddingKeys.includes(key)) {
        for (const side of overlayPaddingKeys)
            el.style.setProperty(side, `${base[side]}px`);
        let sides = [ key ];
        if (event && event.altKey)
            sides = event.shiftKey ? overlayPaddingKeys : [ key, overlayOppositeSide[key] ];
        for (const side of sides)
            el.style.setProperty(side, `${next}px`);
    } else {
        el.style.setProperty(key, `${next}px`);
    }
    return next;
}

function overlaySpacingEntry(event, handle, spec) {
    if (!editor.enabled || editor.previewing) return;
    swallowEvent(event);
    if (editor.gesture) cancelGesture();
    const badge = handle.querySelector(".badge");
    const field = document.createElement("input");
    field.type = "text";
    field.setAttribute("aria-label", `${spec.key} value`);
    field.value = badge ? badge.textContent : "";
    handle.classList.add("entering");
    (badge || handle).replaceChildren(field);
    let finished = false;
    const finish = apply => {
        if (finished) return;
        finished = true;
        overlayChrome.spacingEntry = null;
        const number = Number(field.value.trim());
        if (apply && field.value.trim() !== "" && Number.isFinite(number))
            mutate(() => spec.el.style.setProperty(spec.key, `${Math.max(0, number)}px`));
        else
            paint();
    };
    overlayChrome.spacingEntry = {field, finish};
    for (const type of ["pointerdown", "pointerup", "click", "dblclick", "keyup"])
        field.addEventListener(type, e => e.stopPropagation());
    field.addEventListener("keydown", e => {
        e.stopPropagation();
        if (e.key === "Enter") {
            e.preventDefault();
            finish(true);
        } else if (e.key === "Escape") {
            e.preventDefault();
            finish(false);
        }
    });
    field.addEventListener("blur", () => finish(true));
    field.focus();
    field.select();
}
