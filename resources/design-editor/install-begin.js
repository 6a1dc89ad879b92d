// The design editor runtime, first file. The application runs the joined
// runtime files as the body of one asynchronous function in the page's own
// script world, with the install arguments as variables: active, zoom,
// previewing, composition, edits, selectedTool, looseCanvasItem,
// managedHistory and nonce. Every file shares that one scope: a module file
// only declares; this file and api.js are the only ones that run code.
//
// Defined here, for every module:
//   post(message)                         posts one message to the application
//   listen(target, type, handler, options) adds a listener that destroy() removes
//   onDestroy(fn)                         cleanup that destroy() runs (last added runs first)
//   editor                                the runtime's shared state (fields below)
//   findDesignRoot()                      the artboard root of the page, or null
//
// editor fields: root, enabled, active, previewing, zoom, tool, composition,
// edits (the install's designEdits text or ""), looseCanvasItem,
// managedHistory, selection (layer elements, the primary last), scope,
// hoverID, editingText, gesture, menuOpen, spaceHeld, selectionRevision,
// sequence (shared counter for id suffixes and transfer scopes), anchorID
// (range-selection anchor), lastCopiedHTML, lastPointer, destroyed; the
// history fields undo, redo, scrubBefore, agentBatch (history.js). Modules add their
// own fields in their start function and list them in their header.

// 1. A runtime already runs in this page: bring it up to date and stop. Its
// selection, history and ids survive. A runtime that stays inactive would
// otherwise post nothing, and a bridge that waits for a snapshot after every
// install would then never call the page ready.
{
    const running = window.__morvexDesignEditor;
    if (running) {
        running.setTool(typeof selectedTool === "string" ? selectedTool : "move");
        running.setActive(Boolean(active), typeof zoom === "number" && Number.isFinite(zoom) ? zoom : 1);
        if (!active && typeof running.publishState === "function") running.publishState();
        return;
    }
}

// 2. No root, or a live composition that has not rendered yet: install
// nothing; a later install tries again.
function findDesignRoot() {
    return document.querySelector("[data-morvex-design-root]") || document.getElementById("storybook-root") ||
           document.body;
}

const editor = {
    root : findDesignRoot(),
    enabled : false,
    active : Boolean(active),
    previewing : previewing === true,
    zoom : typeof zoom === "number" && Number.isFinite(zoom) && zoom > 0 ? zoom : 1,
    tool : typeof selectedTool === "string" ? selectedTool : "move",
    composition : composition === true,
    edits : typeof edits === "string" ? edits : "",
    looseCanvasItem : looseCanvasItem === true,
    managedHistory : managedHistory === true,
    selection : [],
    scope : null,
    hoverID : null,
    editingText : false,
    gesture : null,
    menuOpen : false,
    spaceHeld : false,
    selectionRevision : 0,
    sequence : 0,
    anchorID : null,
    lastCopiedHTML : "",
    lastPointer : null,
    undo : [],
    redo : [],
    scrubBefore : null,
    agentBatch : false,
    destroyed : false,
};
editor.enabled = editor.active && !editor.previewing;
editor.scope = editor.root;

if (!editor.root || (editor.composition && editor.root.firstElementChild === null)) return;

// Taken now, before anything of the page can be called back: a page script
// that replaces these later can neither see the nonce nor stop the messages.
const designEditorChannel = (() => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.morvexDesignEditor;
    const send = handler && handler.postMessage;
    return {
        handler,
        send : typeof send === "function" ? send : null,
        apply : Reflect.apply,
        stringify : JSON.stringify,
        nonce : JSON.stringify(typeof nonce === "string" ? nonce : ""),
    };
})();

// The nonce joins the text only after the message has been turned into
// JSON, so no toJSON or getter the page defines ever sees it.
function post(message) {
    const channel = designEditorChannel;
    if (!channel.send) return;
    const body = channel.stringify(message);
    if (typeof body !== "string" || body[0] !== "{") return;
    const text = '{"nonce":' + channel.nonce + (body === "{}" ? "}" : "," + body.substring(1));
    channel.apply(channel.send, channel.handler, [ text ]);
}

const designEditorCleanups = [];

function onDestroy(fn) { designEditorCleanups.push(fn); }

function listen(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    onDestroy(() => target.removeEventListener(type, handler, options));
}

// Runs every cleanup once, the last registered first; one failing cleanup
// does not keep the others from running.
function runDesignEditorCleanups() {
    while (designEditorCleanups.length) {
        const cleanup = designEditorCleanups.pop();
        try {
            cleanup();
        } catch (error) {
            console.error("Design editor cleanup failed", error);
        }
    }
}

// 3. The page's own shields would swallow the editor's input.
if (editor.root.hasAttribute("inert")) {
    editor.root.removeAttribute("inert");
    if (editor.root.style.pointerEvents === "none") editor.root.style.removeProperty("pointer-events");
}
window.__morvexComponentEditing = true;
for (const shield of document.querySelectorAll('[data-morvex-overlay="paused-input"]'))
    shield.style.setProperty("display", "none", "important");
