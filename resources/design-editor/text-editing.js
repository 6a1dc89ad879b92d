// Text editing in the page: a text layer becomes editable in place, typing
// reaches the application live, and leaving the layer records one history step.
// Text sizing modes keep the declared mode and the browser's layout in step.
//
// Uses from other files:
//   editor                                  shared state: root, scope, enabled, editingText
//   canText(el), editable(el)               text layer and editability (page model)
//   identify(), state()                     ids and the history state (page model)
//   setSelection(list, newScope)            replaces the selection and publishes (page model)
//   publish(options)                        snapshot message; options.contentChanged (page model)
//   remember(before, name)                  closes one history step (history)
//   setHover(id, fromApplication)           hover box; null hides it (overlay, optional)
//   setCursor(cursor)                       editor cursor (overlay, optional)
//   listen(target, type, handler, options)  listeners removed by destroy()
//
// Defined here:
//   sizeText(el, mode, width = null, height = null)
//   textContentTarget(el)                   the element whose text an edit replaces
//   editText(el, point = null, all = false) opens a text edit (point: viewport {x, y})
//   finishText()                            closes the open text edit and records it
//   finishTextEditing()                     finishText() under the name other modules use
//   editedElement()                         the element being edited, or null
//   startTextEditing()                      input listeners of an open edit
//
// editor fields owned here: editing ({el, before, initialHTML, styleText} or null,
// styleText being the style attribute's text at the start); editingText mirrors it.

const textSizingModes = new Set([ "fixed", "auto-width", "auto-height" ]);
const textIconSelector = 'svg,[aria-hidden="true"]';

function textSizingOf(el) {
    const mode = el.getAttribute("data-morvex-text-sizing");
    return textSizingModes.has(mode) ? mode : "fixed";
}

function sizeText(el, mode, width = null, height = null) {
    if (!el || !textSizingModes.has(mode)) return;
    const known = value => typeof value === "number" && Number.isFinite(value);
    // Leaving auto-width (or auto height for fixed) freezes what the browser renders now.
    if (mode !== "auto-width" && !known(width) && el.style.width === "max-content") {
        width = parseFloat(getComputedStyle(el).width);
    }
    if (mode === "fixed" && !known(height) && el.style.height === "auto") {
        height = parseFloat(getComputedStyle(el).height);
    }
    el.setAttribute("data-morvex-text-sizing", mode);
    el.style.setProperty("white-space", mode === "auto-width" ? "pre" : "pre-wrap");
    if (mode === "auto-width") {
        el.style.setProperty("width", "max-content");
        el.style.setProperty("height", "auto");
        return;
    }
    if (known(width)) el.style.setProperty("width", `${Math.max(1, width)}px`);
    if (mode === "auto-height")
        el.style.setProperty("height", "auto");
    else if (known(height))
        el.style.setProperty("height", `${Math.max(1, height)}px`);
}

function textIsBlankNode(node) { return node.nodeType !== Node.TEXT_NODE || node.textContent.trim() === ""; }

// A button's label or the text beside an icon, never the icon itself.
function textContentTarget(el) {
    if (el.tagName !== "BUTTON" && !el.querySelector(textIconSelector)) return el;
    const holder = Array.from(el.children).find(child => child.hasAttribute("data-morvex-text-content"));
    if (holder) return holder;
    const ownText = Array.from(el.childNodes).filter(node => !textIsBlankNode(node));
    if (ownText.length === 0) {
        const labels = Array.from(el.children)
                           .filter(child => canText(child) && !child.matches(textIconSelector) &&
                                            !child.querySelector(textIconSelector));
        return labels.length === 1 ? labels[0] : el;
    }
    const span = document.createElement("span");
    span.setAttribute("data-morvex-text-content", "");
    el.insertBefore(span, ownText[0]);
    for (const node of ownText)
        span.appendChild(node);
    return span;
}

function editedElement() { return editor.editing ? editor.editing.el : null; }

function textCaretRange(target, point, all) {
    if (point && Number.isFinite(point.x) && Number.isFinite(point.y) && document.caretRangeFromPoint) {
        const range = document.caretRangeFromPoint(point.x, point.y);
        if (range && target.contains(range.startContainer)) return range;
    }
    const range = document.createRange();
    range.selectNodeContents(target);
    if (!all) range.collapse(false);
    return range;
}

function editText(el, point = null, all = false) {
    if (!el || !canText(el) || !editable(el)) return;
    finishText();
    const before = state();
    const target = textContentTarget(el);
    identify();
    const scope = editor.scope && editor.scope !== target && editor.scope.contains(target)
                      ? editor.scope
                      : target.parentElement || editor.root;
    if (editor.selection.length !== 1 || editor.selection[0] !== target) setSelection([ target ], scope);
    editor.editing = {
        el : target,
        before,
        initialHTML : target.innerHTML,
        styleText : target.getAttribute("style"),
    };
    editor.editingText = true;
    target.style.setProperty("white-space", textSizingOf(target) === "auto-width" ? "pre" : "pre-wrap");
    target.setAttribute("data-morvex-editing", "");
    target.setAttribute("contenteditable", "true");
    target.setAttribute("spellcheck", "false");
    target.focus({preventScroll : true});
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(textCaretRange(target, point, all));
    if (typeof setHover === "function") setHover(null, false);
    publish();
}

function finishText() {
    const session = editor.editing;
    if (!session) return;
    editor.editing = null;
    editor.editingText = false;
    const target = session.el;
    // The attribute's own text, not just the property: the browser writes a style attribute
    // back in its own spelling, which would count as a change of the page.
    if (target.innerHTML === session.initialHTML) {
        if (session.styleText === null)
            target.removeAttribute("style");
        else
            target.setAttribute("style", session.styleText);
    }
    target.removeAttribute("contenteditable");
    target.removeAttribute("data-morvex-editing");
    target.removeAttribute("spellcheck");
    window.getSelection().removeAllRanges();
    remember(session.before, "Edit layer");
    if (typeof setCursor === "function") setCursor("default");
}

function finishTextEditing() { finishText(); }

function textEventInsideEdit(event) {
    const el = editedElement();
    return el !== null && event.target instanceof Node && el.contains(event.target);
}

// Set while the line-break command runs, so its own input events are not replaced again.
let textInsertingLineBreak = false;

function textInsertLineBreak() {
    textInsertingLineBreak = true;
    try {
        document.execCommand("insertLineBreak");
    } finally {
        textInsertingLineBreak = false;
    }
}

function startTextEditing() {
    editor.editing = null;

    // The web view may blur the editing host for a moment while keyboard focus moves
    // in from the application, so only a focus that really went elsewhere ends the edit.
    listen(document, "focusout", event => {
        const session = editor.editing;
        if (!session || !textEventInsideEdit(event) || !(event.relatedTarget instanceof Node)) return;
        queueMicrotask(() => {
            if (editor.editing !== session) return;
            const focused = document.activeElement;
            if (focused && session.el.contains(focused)) return;
            finishText();
        });
    }, true);

    // Paragraph insertion would split a text layer into block children.
    listen(document, "beforeinput", event => {
        if (textInsertingLineBreak || !textEventInsideEdit(event)) return;
        if (event.inputType !== "insertParagraph" && event.inputType !== "insertLineBreak") return;
        event.preventDefault();
        event.stopImmediatePropagation();
        textInsertLineBreak();
    }, true);

    listen(document, "input", event => {
        if (textEventInsideEdit(event)) publish({contentChanged : true});
    }, true);

    // Only plain text enters a text layer; pastes outside an edit belong to the keyboard module.
    listen(document, "paste", event => {
        if (!editor.enabled || !editor.editing || !textEventInsideEdit(event)) return;
        if (event.composedPath().some(node => node instanceof HTMLInputElement)) return;
        if (!event.clipboardData) return;
        event.preventDefault();
        event.stopImmediatePropagation();
        const text = event.clipboardData.getData("text/plain");
        if (!text) return;
        text.replace(/\r\n?/g, "\n").split("\n").forEach((line, index) => {
            if (index > 0) textInsertLineBreak();
            if (line !== "") document.execCommand("insertText", false, line);
        });
    }, true);
}
