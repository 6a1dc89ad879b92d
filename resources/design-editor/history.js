// Design history: every user action is one step whose unit is a page state
// (state(), page-model.js). In local mode the page keeps its own undo and
// redo stacks; under managed history it keeps none and posts each step as a
// "historyTransaction" right after the snapshot of that step, and the
// application sends earlier states back with "restoreHistory".
//
// Defined here:
//   mutate(fn, name = "Edit layer")  runs one edit as one step; returns what fn returns.
//                                    A throwing fn records nothing and publishes nothing.
//   remember(before, name = "Edit layer")  closes the step that started at `before`
//   historyState(value)              a state as it travels in a transaction
//   restore(value)                   puts a state back into the page (no publish)
//   canUndo(), canRedo()             the local stacks are not empty
//   stepHistory(action)              the "undo"/"redo" command, key or menu entry
//   restoreHistory(text)             the "restoreHistory" command (throws on text that is not JSON)
//   replaceEdits(text)               the "replaceEdits" command (throws on text that is not JSON)
//   beginScrub(), endScrub()         an inspector field drag is one step
//   editor fields (made at install): undo, redo (local stacks, oldest first),
//   scrubBefore (state at "beginScrub" or null), agentBatch (true while an
//   agent batch runs: its edits are not steps of their own)
//
// Uses from other files (each optional until its module exists):
//   cancelGesture()                  gestures.js: cancels an open gesture; true when one was open
//   finishTextEditing(commit)        text-editing.js
//   editor.persistence               design-edits.js: replace(document), restore(html)

const historyLimit = 80;
const defaultStepName = "Edit layer";

function finishOpenTextEditing() {
    if (editor.editingText && typeof finishTextEditing === "function") finishTextEditing(true);
}

function cancelOpenGesture() {
    return typeof cancelGesture === "function" ? cancelGesture() === true : false;
}

// Selection-only changes are never steps: a live composition is judged by its
// overrides, anything else by its markup and the root's style.
function pageChanged(before, after) {
    if (editor.composition) return before.edits !== after.edits;
    return before.html !== after.html || before.rootStyle !== after.rootStyle;
}

function historyState(value) {
    const copy = Object.assign({}, value);
    if (editor.composition) {
        copy.html = null;
        copy.documentHTML = null;
    }
    return copy;
}

function canUndo() { return !editor.managedHistory && editor.undo.length > 0; }

function canRedo() { return !editor.managedHistory && editor.redo.length > 0; }

function remember(before, name = defaultStepName) {
    if (editor.scrubBefore) {
        publish(true);
        return;
    }
    const after = state();
    if (!pageChanged(before, after)) {
        publish(false);
        return;
    }
    if (!editor.managedHistory) {
        editor.undo.push(before);
        while (editor.undo.length > historyLimit)
            editor.undo.shift();
        editor.redo = [];
    }
    publish(true);
    if (editor.managedHistory) {
        post({
            kind : "historyTransaction",
            transaction : {before : historyState(before), after : historyState(after), name},
        });
    }
}

function mutate(fn, name = defaultStepName) {
    // Also accept (name, fn).
    if (typeof fn === "string" && typeof name === "function") [fn, name] = [ name, fn ];
    if (editor.agentBatch) return fn();
    finishOpenTextEditing();
    const before = state();
    const result = fn();
    remember(before, name);
    return result;
}

// Keeps the editor's own chrome (and the page shield) when the root's
// content is replaced, since the root may be the body that holds them.
function replaceRootContent(html) {
    const root = editor.root;
    const chrome = [...root.children ].filter((child) => child.hasAttribute("data-morvex-overlay"));
    for (const element of chrome)
        element.remove();
    root.innerHTML = html;
    for (const element of chrome)
        root.appendChild(element);
}

function restore(value) {
    const root = editor.root;
    const persistence = editor.persistence;
    if (editor.composition && persistence && typeof value.edits === "string") {
        persistence.replace(JSON.parse(value.edits));
    } else if (editor.composition && persistence && typeof value.html === "string") {
        persistence.restore(value.html);
    } else if (!editor.composition) {
        if (typeof value.html === "string") replaceRootContent(value.html);
        if (typeof value.rootStyle === "string")
            root.setAttribute("style", value.rootStyle);
        else
            root.removeAttribute("style");
    }
    identify();
    const ids = Array.isArray(value.ids) ? value.ids : [];
    editor.selection = normalize(ids.map(byID).filter((el) => el !== null));
    editor.scope = scopeByID(value.scope) || root;
}

function parseHistoryText(text, what) {
    const value = JSON.parse(typeof text === "string" ? text : "");
    if (value === null || typeof value !== "object" || Array.isArray(value))
        throw new TypeError(`The ${what} is not a JSON object`);
    return value;
}

function restoreHistory(text) {
    const value = parseHistoryText(text, "history state");
    // Bad overrides must fail before anything of the page changes.
    if (editor.composition && typeof value.edits === "string")
        parseHistoryText(value.edits, "design edits document");
    cancelOpenGesture();
    finishOpenTextEditing();
    restore(value);
    publish(true);
}

function replaceEdits(text) {
    if (!editor.composition) return;
    const next = parseHistoryText(text, "design edits document");
    cancelOpenGesture();
    finishOpenTextEditing();
    if (editor.persistence) editor.persistence.replace(next);
    publish();
}

function beginScrub() {
    finishOpenTextEditing();
    editor.scrubBefore = state();
}

function endScrub() {
    const before = editor.scrubBefore;
    editor.scrubBefore = null;
    if (before) remember(before, defaultStepName);
}

function stepHistory(action) {
    if (action !== "undo" && action !== "redo") return;
    if (editor.editingText) {
        // The open text edit has the browser's own undo; the page's history is untouched.
        document.execCommand(action);
        return;
    }
    const cancelled = cancelOpenGesture();
    if (editor.managedHistory) {
        // Cancelling a drag is the undo the person asked for.
        if (!cancelled) post({kind : "historyRequest", action});
        return;
    }
    const source = action === "undo" ? editor.undo : editor.redo;
    const target = action === "undo" ? editor.redo : editor.undo;
    if (source.length === 0) return;
    target.push(state());
    restore(source.pop());
    publish(true);
}
