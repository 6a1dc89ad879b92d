// The last runtime file: starts every module, leaves the API object
// window.__morvexDesignEditor in the page and posts the first snapshot.
//
// Defined here:
//   setActive(value, newZoom), setPreviewing(value), setTool(tool), destroy()
//
// Uses from other files (each optional until its module exists):
//   start<Module>() of every module, in the order of the runtime files
//   command(action, values)      commands.js: runs one editor command (throws on refused input)
//   cancelGesture()              gestures.js
//   finishTextEditing(commit)    text-editing.js
//   closeMenu()                  keyboard.js
//   setHover(id, fromApplication), hideHover(), repaint()  overlay.js; repaint()
//                                shows the overlay and the cursor style sheet only
//                                while editor.enabled
//   updateHover(pointer)         gestures.js: refreshes the hover from the last pointer
//   agentRequest(request)        agent-requests.js
//   exportLayer(id), exportCanvasItem(frame),
//   prepareImport(payload, x, y, clientX, clientY, loose, rootOnly)

function endTransientWork() {
    if (typeof cancelGesture === "function") cancelGesture();
    if (editor.editingText && typeof finishTextEditing === "function") finishTextEditing(true);
    if (editor.menuOpen && typeof closeMenu === "function") closeMenu();
}

// Posts a "hover" message when a layer was hovered: the application shows
// the page's hover in its layer list.
function clearHover() {
    if (editor.hoverID === null || editor.hoverID === undefined) {
        if (typeof hideHover === "function") hideHover();
        return;
    }
    if (typeof setHover === "function") {
        setHover(null, false);
    } else {
        editor.hoverID = null;
        post({kind : "hover", id : null});
    }
}

function setActive(value, newZoom) {
    const isActive = Boolean(value);
    if (!isActive) endTransientWork();
    editor.active = isActive;
    editor.enabled = isActive && !editor.previewing;
    if (typeof newZoom === "number" && Number.isFinite(newZoom) && newZoom > 0) editor.zoom = newZoom;
    editor.spaceHeld = false;
    clearHover();
    if (typeof repaint === "function") repaint();
    if (isActive) publish();
}

function setPreviewing(value) {
    editor.previewing = value === true;
    setActive(!editor.previewing, editor.zoom);
}

function setTool(tool) {
    const next = typeof tool === "string" ? tool : "move";
    if (next === editor.tool) return;
    if (editor.editingText && typeof finishTextEditing === "function") finishTextEditing(true);
    if (typeof cancelGesture === "function") cancelGesture();
    editor.spaceHeld = false;
    if (editor.menuOpen && typeof closeMenu === "function") closeMenu();
    editor.tool = next;
    if (typeof updateHover === "function" && editor.lastPointer) updateHover(editor.lastPointer);
    publish();
}

// Chrome a module failed to take away would otherwise stay in the page and
// reach its saved HTML.
function removeEditorChrome() {
    const chrome = '[data-morvex-overlay="design-editor"],[data-morvex-overlay="cursor"],' +
                   '[data-morvex-overlay="reorder-mask"]';
    for (const element of document.querySelectorAll(chrome))
        element.remove();
}

function destroy() {
    if (editor.destroyed) return;
    endTransientWork();
    editor.destroyed = true;
    editor.enabled = false;
    window.__morvexComponentEditing = false;
    if (typeof window.__morvexSetComponentPlaying === "function") {
        try {
            window.__morvexSetComponentPlaying(editor.previewing);
        } catch (error) {
            console.error("The page's play switch failed", error);
        }
    }
    runDesignEditorCleanups();
    removeEditorChrome();
    if (window.__morvexDesignEditor === designEditorAPI) delete window.__morvexDesignEditor;
}

function notAvailableYet() { throw new Error("Not available yet"); }

// A member called through a reference kept after destroy() does nothing.
function whileInstalled(fn) { return (...args) => (editor.destroyed ? undefined : fn(...args)); }

const designEditorAPI = {
    command : whileInstalled(
        (action,
         values = {}) => { command(String(action), values && typeof values === "object" ? values : {}); }),
    setTool : whileInstalled((tool) => setTool(tool)),
    agentRequest : whileInstalled((request) => agentRequest(request)),
    targetAt : whileInstalled((x, y) => targetAt(x, y)),
    exportLayer :
        whileInstalled((id) => (typeof exportLayer === "function" ? exportLayer(id) : notAvailableYet())),
    exportCanvasItem : whileInstalled((frame = false) => typeof exportCanvasItem === "function"
                                                             ? exportCanvasItem(frame === true)
                                                             : notAvailableYet()),
    prepareImport : whileInstalled(
        (payload, x, y, clientX, clientY, loose = false, rootOnly = false) =>
            typeof prepareImport === "function"
                ? prepareImport(payload, x, y, clientX, clientY, loose === true, rootOnly === true)
                : notAvailableYet()),
    setPreviewing : whileInstalled((value) => setPreviewing(value)),
    setActive : whileInstalled((value, newZoom) => setActive(value, newZoom)),
    destroy : whileInstalled(() => destroy()),
    // A repeated install of an inactive editor posts the state this way, so
    // that the application learns the page is ready.
    publishState : whileInstalled(() => publish()),
};

// 4. Start every module in the order of the runtime files, then show the
// editor and report the page.
if (typeof startDesignEdits === "function") startDesignEdits();
identify();
if (typeof startOverlay === "function") startOverlay();
if (typeof startGestures === "function") startGestures();
if (typeof startTextEditing === "function") startTextEditing();
if (typeof startKeyboard === "function") startKeyboard();
if (typeof startCommands === "function") startCommands();
window.__morvexDesignEditor = designEditorAPI;
if (typeof repaint === "function") repaint();
publish();
