// Keyboard, clipboard and context menu. While the editor is installed the page's own scripts must not
// react to clicks, keys, focus changes and typing, since those now edit the page instead of using it:
// capture-phase listeners on the window and the document stop them before any page handler runs. The
// editor's own shortcuts and its context menu end in editor commands.
//
// Uses from other files:
//   install-begin.js: post(message), listen(target, type, handler, options), onDestroy(fn), editor
//   page-model.js:    publish(), primary(), children(el), usefulParent(el), textOwner(el), pick(leaf),
//                     idOf(el), hidden(el), locked(el), editable(el), canText(el), nameOf(el),
//                     setSelection(list, scope), select(el)
//   gestures.js:      rawHit(event), cancelGesture() (true when one was open), endGesture(), setTool(name),
//                     updateHover(pointer), hideHover(); editor.lastPointer
//   overlay.js:       overlayShadow() (the shadow root that holds the chrome), setCursor(name), repaint()
//   text-editing.js:  editedElement(), editText(el, point, all), finishText()
//   commands.js:      command(action, values)
//
// Defined here:
//   key(event), navigate(action), showMenu(event), closeMenu(), openMenuBox(box), editorOwnsInput(event),
//   startKeyboard(). Reads and writes editor.menuOpen and editor.spaceHeld.

const pageFieldSelector = 'input,textarea,select,[contenteditable]:not([contenteditable="false"])';
const modifierKeys = new Set([ 'Meta', 'Control', 'Alt', 'Shift' ]);
const shieldedInputEvents = [ 'beforeinput', 'input', 'change', 'paste', 'cut', 'drop' ];
const chromeOnlyEvents = [ 'keyup', 'keypress', 'beforeinput', 'input', 'change', 'paste', 'cut', 'copy' ];
const toolKeys = {
    v : 'move',
    t : 'text',
    f : 'frame',
    r : 'shape',
    k : 'scale',
    h : 'hand'
};
const arrowSteps = {
    ArrowRight : [ 1, 0 ],
    ArrowLeft : [ -1, 0 ],
    ArrowDown : [ 0, 1 ],
    ArrowUp : [ 0, -1 ]
};
let openMenu = null;

function startKeyboard() {
    const capture = {capture : true};
    listen(window, 'click', shieldClick, capture);
    listen(window, 'mousedown', shieldMouseButton, capture);
    listen(window, 'mouseup', shieldMouseButton, capture);
    listen(window, 'focusin', shieldFocus, capture);
    listen(window, 'focusout', shieldFocus, capture);
    for (const type of shieldedInputEvents)
        listen(window, type, shieldInput, capture);
    listen(document, 'submit', shieldSubmit, capture);
    listen(window, 'keyup', keyReleased, capture);
    listen(window, 'keydown', keyPressed, capture);
    listen(document, 'contextmenu', contextMenuRequested, capture);
    listen(document, 'paste', pasteOutsideText, capture);
    onDestroy(closeMenu);
}

function stopEvent(e) {
    e.preventDefault();
    e.stopImmediatePropagation();
}

function eventPath(e) { return e && typeof e.composedPath === 'function' ? e.composedPath() : []; }

function fromEditorOverlay(e) {
    return eventPath(e).some((node) => node instanceof Element &&
                                       node.getAttribute('data-morvex-overlay') === 'design-editor');
}

function insideEditedText(e) {
    const edited = editor.editingText && typeof editedElement === 'function' ? editedElement() : null;
    return !!edited && e.target instanceof Node && edited.contains(e.target);
}

function editorOwnsInput(e) { return fromEditorOverlay(e) || insideEditedText(e); }

function shieldClick(e) {
    if (editor.previewing || fromEditorOverlay(e)) return;
    if (insideEditedText(e)) {
        // Clicks place the caret; a link inside the text must not navigate away from the page.
        if (e.target instanceof Element ? e.target.closest('a') : e.target.parentElement?.closest('a'))
            e.preventDefault();
        return;
    }
    stopEvent(e);
}

function shieldMouseButton(e) {
    if (editor.previewing || fromEditorOverlay(e) || insideEditedText(e)) return;
    stopEvent(e);
}

// The focus change itself happens; only the page's focus-outside handlers (popovers closing when focus
// moves between the canvas and the inspector) are kept from seeing it.
function shieldFocus(e) {
    if (editor.previewing || editorOwnsInput(e)) return;
    e.stopImmediatePropagation();
}

function shieldInput(e) {
    if (editor.previewing || editorOwnsInput(e)) return;
    stopEvent(e);
}

function shieldSubmit(e) {
    if (editor.previewing || !editor.enabled) return;
    stopEvent(e);
}

// What the pointer would act on depends on the modifiers held, so the hover follows every press and release
// of one, at the last pointer position.
function refreshHoverWithModifiers(e) {
    if (!editor.lastPointer || typeof updateHover !== 'function') return;
    const modifiers =
        {shiftKey : !!e.shiftKey, metaKey : !!e.metaKey, ctrlKey : !!e.ctrlKey, altKey : !!e.altKey};
    updateHover(Object.assign({}, editor.lastPointer, modifiers));
}

function repaintChrome() {
    if (typeof repaint === 'function') repaint();
}

function keyReleased(e) {
    if (editor.previewing || editorOwnsInput(e)) return;
    e.stopImmediatePropagation();
    const space = e.key === ' ';
    if (space) editor.spaceHeld = false;
    refreshHoverWithModifiers(e);
    if (space) repaintChrome();
}

function insidePageField(e) { return e.target instanceof Element && !!e.target.closest(pageFieldSelector); }

function keyPressed(e) {
    if (editor.previewing || fromEditorOverlay(e)) return;
    if (!editor.editingText && (e.metaKey || e.ctrlKey) && String(e.key).toLowerCase() === 'z') {
        stopEvent(e);
        command(e.shiftKey ? 'redo' : 'undo');
        return;
    }
    if (!editor.editingText && insidePageField(e)) {
        stopEvent(e);
        return;
    }
    key(e);
    // While text is being edited the keys go on to the browser's typing.
    if (!editor.editingText) e.stopImmediatePropagation();
}

function contextMenuRequested(e) {
    if (editor.previewing || !editor.enabled || editor.editingText) return;
    showMenu(e);
}

// A paste aimed at the page itself was stopped at the window; one that reaches here came through the
// editor's own chrome. Pasting into edited text is the text editor's.
function pasteOutsideText(e) {
    if (!editor.enabled || editor.editingText ||
        eventPath(e).some((node) => node instanceof Element && node.localName === 'input'))
        return;
    stopEvent(e);
    command('requestPaste');
}

function finishTextForKeys() {
    if (editor.editingText && typeof finishText === 'function') finishText();
}

function endGestureIfOpen() {
    if (editor.gesture && typeof endGesture === 'function') endGesture();
}

function gestureCancelled() { return typeof cancelGesture === 'function' && cancelGesture() === true; }

function hoverHidden() {
    if (typeof hideHover === 'function') hideHover();
}

function setPageCursor(name) {
    if (typeof setCursor === 'function') setCursor(name);
}

// Runs the shortcut table for a key event, or for a made-up one with key, the four modifier flags,
// preventDefault() and stopImmediatePropagation().
function key(e) {
    if (!editor.enabled) return;
    const name = typeof e.key === 'string' ? e.key : '';
    if (eventPath(e).some((node) => node instanceof Element &&
                                    (node.localName === 'input' || node.localName === 'textarea'))) {
        if (name === 'Escape' && editor.menuOpen) {
            stopEvent(e);
            closeMenu();
        }
        return;
    }
    if (editor.editingText) {
        if (name === 'Escape') {
            stopEvent(e);
            finishTextForKeys();
            publish();
        }
        return;
    }
    if (modifierKeys.has(name)) {
        refreshHoverWithModifiers(e);
        return;
    }
    const action = shortcutFor(name.length === 1 ? name.toLowerCase() : name, e);
    if (!action) return;
    stopEvent(e);
    action();
}

// The action of the first row of the shortcut table that matches, or null.
function shortcutFor(name, e) {
    const cmd = !!(e.metaKey || e.ctrlKey);
    const option = !!e.altKey;
    const shift = !!e.shiftKey;
    const run = (action, values) => () => command(action, values);
    if (name === 'Escape') return escapeOneLevel;
    if (name === ' ') return holdSpace;
    if (cmd && name === 'c') return run('copy');
    if (cmd && name === 'x') return run('cut');
    if (cmd && name === 'v') return run('requestPaste');
    if (cmd && name === 'z') return run(shift ? 'redo' : 'undo');
    if (cmd && !shift && !option && name === 'r') return run('renamePrompt');
    if (cmd && name === ']') return run(option ? 'front' : 'forward');
    if (cmd && name === '[') return run(option ? 'back' : 'backward');
    if (option && !cmd && !shift && (name === 'h' || name === 'v'))
        return run('alignCenter', {axis : name === 'h' ? 'x' : 'y'});
    if (!cmd && !option && !shift && /^[0-9]$/.test(name))
        return run('styles', {opacity : name === '0' ? '1' : `0.${name}`});
    if (cmd && name === 'd') return run('duplicate');
    if (cmd && name === 'a') return shift ? invertSelectionInScope : run('selectAll');
    if (cmd && name === 'g') return run(shift ? 'ungroup' : 'group');
    if (cmd && shift && name === 'l') return run('lock');
    if (cmd && shift && name === 'h') return run('hide');
    if (name === 'Enter') return run(shift ? 'parent' : 'child');
    if (name === 'Tab') return run(shift ? 'previous' : 'next');
    if (name === 'Backspace' || name === 'Delete') return deleteSelectionOrFrame;
    if (Object.hasOwn(arrowSteps, name)) {
        const step = shift ? 10 : 1;
        const [dx, dy] = arrowSteps[name];
        return run('nudge', {dx : String(dx * step), dy : String(dy * step)});
    }
    if (!cmd && !option && Object.hasOwn(toolKeys, name)) return () => setTool(toolKeys[name]);
    if (name === 'F2') return run('renamePrompt');
    return null;
}

// Each press steps back one level: the menu, the gesture, the tool, the selection.
function escapeOneLevel() {
    if (editor.menuOpen) {
        closeMenu();
        return;
    }
    if (gestureCancelled()) return;
    if (editor.tool !== 'move') {
        setTool('move');
        return;
    }
    command('clear');
}

function holdSpace() {
    if (editor.gesture) return;
    editor.spaceHeld = true;
    hoverHidden();
    setPageCursor('grab');
    repaintChrome();
}

function invertSelectionInScope() {
    const scope = editor.scope || editor.root;
    setSelection(children(scope).filter((el) => editable(el) && !editor.selection.includes(el)), scope);
}

function deleteSelectionOrFrame() {
    if (editor.selection.length > 0) {
        command('delete');
        return;
    }
    if (!editor.gesture && !editor.menuOpen) post({kind : 'deleteFrame'});
}

function navigate(action) {
    const main = primary();
    if (!main) return;
    if (action === 'parent') {
        const parent = usefulParent(main);
        if (parent) setSelection([ parent ], parent.parentElement || editor.root);
        return;
    }
    if (action === 'child') {
        if (editor.selection.length === 1 && canText(main)) {
            if (typeof editText === 'function') editText(main, null, true);
            return;
        }
        const list = editor.selection.flatMap((el) => children(el).filter(editable));
        if (list.length > 0) setSelection(list, editor.selection.length === 1 ? main : editor.scope);
        return;
    }
    const parent = main.parentElement;
    const siblings = parent ? children(parent).filter(editable) : [];
    if (siblings.length === 0) return;
    const index = siblings.indexOf(main);
    const step = action === 'previous' ? -1 : 1;
    const next =
        index < 0 ? (step > 0 ? 0 : siblings.length - 1) : (index + step + siblings.length) % siblings.length;
    setSelection([ siblings[next] ], parent);
}

function closeMenu() {
    if (openMenu) {
        openMenu.remove();
        openMenu = null;
    }
    editor.menuOpen = false;
}

// Shows one box of the editor's chrome (the context menu or the name field), replacing any open one.
function openMenuBox(box) {
    closeMenu();
    const shadow = typeof overlayShadow === 'function' ? overlayShadow() : null;
    if (shadow) {
        shadow.appendChild(box);
    } else {
        // Without the overlay the box is chrome of its own: never a layer, never saved, never shielded.
        box.setAttribute('data-morvex-overlay', 'design-editor');
        document.documentElement.appendChild(box);
    }
    openMenu = box;
    editor.menuOpen = true;
    box.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Escape') {
            e.preventDefault();
            closeMenu();
        }
    });
    // Typing in the chrome is the editor's alone: the page's own listeners never see it.
    for (const type of chromeOnlyEvents)
        box.addEventListener(type, (e) => e.stopPropagation());
}

function layersUnderPoint(x, y) {
    const root = editor.root;
    const owners = [];
    for (const el of document.elementsFromPoint(x, y)) {
        // The root itself is listed by nobody: it can never be selected.
        if (el === root || !root.contains(el) || !idOf(el) || hidden(el)) continue;
        const owner = textOwner(el);
        if (!owners.includes(owner)) owners.push(owner);
    }
    return owners;
}

function menuEntry(label, run) {
    const entry = document.createElement('button');
    entry.type = 'button';
    entry.className = 'menu-item';
    entry.textContent = label;
    entry.addEventListener('click', (e) => {
        e.preventDefault();
        e.stopPropagation();
        closeMenu();
        run();
    });
    return entry;
}

function menuPart(className, text = '') {
    const part = document.createElement('div');
    part.className = className;
    part.textContent = text;
    return part;
}

function showMenu(e) {
    stopEvent(e);
    finishTextForKeys();
    endGestureIfOpen();
    closeMenu();
    const x = e.clientX;
    const y = e.clientY;
    const underPointer = layersUnderPoint(x, y);
    const target = typeof rawHit === 'function' ? pick(rawHit(e)) : null;
    if (target && !editor.selection.includes(target)) setSelection([ target ], editor.scope);

    const menu = document.createElement('div');
    menu.className = 'menu';
    menu.setAttribute('role', 'menu');
    menu.style.setProperty('position', 'fixed');
    menu.style.setProperty('transform-origin', '0 0');
    menu.style.setProperty('transform', `scale(${1 / Math.max(0.1, editor.zoom)})`);
    if (underPointer.length > 0) {
        menu.appendChild(menuPart('menu-caption', 'SELECT LAYER UNDER POINTER'));
        for (const layerElement of underPointer)
            menu.appendChild(menuEntry((locked(layerElement) ? '🔒 ' : '') + nameOf(layerElement),
                                       () => select(layerElement)));
        menu.appendChild(menuPart('menu-separator'));
    }
    const entries = [
        [ 'Select parent   Shift+Enter', 'parent' ],
        [ 'Select children / edit text   Enter', 'child' ],
        [ 'Copy   Ctrl+C', 'copy' ],
        [ 'Paste   Ctrl+V', 'requestPaste' ],
        [ 'Duplicate   Ctrl+D', 'duplicate' ],
        [ 'Group   Ctrl+G', 'group' ],
        [ 'Ungroup   Shift+Ctrl+G', 'ungroup' ],
        [ 'Lock / unlock   Shift+Ctrl+L', 'lock' ],
        [ 'Hide / show   Shift+Ctrl+H', 'hide' ],
        [ 'Rename…   Ctrl+R', 'renamePrompt' ],
        [ 'Delete', 'delete' ],
    ];
    for (const [label, action] of entries)
        menu.appendChild(menuEntry(label, () => command(action)));

    openMenuBox(menu);
    const box = menu.getBoundingClientRect();
    menu.style.setProperty('left', `${Math.max(0, Math.min(x, window.innerWidth - box.width))}px`);
    menu.style.setProperty('top', `${Math.max(0, Math.min(y, window.innerHeight - box.height))}px`);
    hoverHidden();
    menu.querySelector('button')?.focus();
}
