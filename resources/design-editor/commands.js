// Editor commands. Everything the application, the page's own shortcuts and the context menu ask of
// the editor goes through command(action, values): one entry point that drops commands meant for an
// earlier selection and turns every page change into one history step named "Edit layer".
//
// Uses from other files:
//   install-begin.js: post(message), editor
//   page-model.js:    publish(options), identify(), nodes(), idOf(el), byID(id), primary(), children(el),
//                     usefulParent(el), normalize(list), pick(leaf), setSelection(list, scope), select(el),
//                     cleanClone(el), canText(el), isContainer(el), locked(el), editable(el), nameOf(el),
//                     isBlank(text), properties
//   history.js:       mutate(fn), restoreHistory(text), replaceEdits(text), beginScrub(), endScrub(),
//                     stepHistory(action), finishOpenTextEditing()
//   gestures.js:      endGesture(), rawHit(point), setTool(name), create(kind, parent, x, y, width, height),
//                     insertionParent(), pointIn(parent, x, y), snapshotGeometry(el), moveItem(item, dx, dy),
//                     cloneSelection(offset), boundsOf(list), showHover(target, notify), updateHover(pointer)
//   overlay.js:       repaint()
//   text-editing.js:  editText(el, point, all), sizeText(el, mode, width, height), textContentTarget(el),
//                     textSizingOf(el)
//   keyboard.js:      key(event), navigate(action), closeMenu(), openMenuBox(box)
//
// Defined here:
//   command(action, values), groupSelection(), replaceImage(el, source), showNameField().
//   Reads and writes the shared editor fields anchorID (the range anchor) and
//   lastCopiedHTML.

const stepFreeCommands = new Set([
    'refresh', 'tool', 'parent', 'child', 'next', 'previous', 'select', 'selectAt', 'selectAll', 'clear',
    'editText', 'selectFirst', 'editFirstText', 'renamePrompt', 'copy', 'cut', 'requestPaste'
]);
const looseCanvasCommands = new Set([ 'delete', 'duplicate', 'copy', 'cut' ]);
const imageSchemes = new Set([ 'http:', 'https:', 'data:', 'morvex-asset:' ]);
const flowDisplays = new Set([ 'flex', 'grid' ]);
const pastedElementsRemoved = 'script,style,link,iframe,object,embed,frame,frameset,meta,base,template';
const pastedURLAttributes = [ 'href', 'src', 'action', 'formaction', 'xlink:href', 'poster', 'data' ];
function commandText(values, name) {
    const value = values[name];
    return typeof value === 'string' ? value : value == null ? '' : String(value);
}

function commandNumber(values, name) {
    if (!Object.hasOwn(values, name)) return NaN;
    const text = commandText(values, name).trim();
    return text === '' ? NaN : Number(text);
}

function selectedIDsText() { return editor.selection.map((el) => idOf(el)).join(','); }

function command(action, values = {}) {
    action = String(action);
    values = values && typeof values === 'object' ? values : {};

    switch (action) {
    case 'restoreHistory':
        restoreHistory(commandText(values, 'state'));
        return;
    case 'replaceEdits':
        replaceEdits(commandText(values, 'edits'));
        return;
    case 'beginScrub':
        beginScrub();
        return;
    case 'endScrub':
        endScrub();
        return;
    }

    if (!editor.enabled) return;

    if (looseCanvasCommands.has(action) && editor.looseCanvasItem && !editor.editingText &&
        editor.selection.every((el) => !usefulParent(el))) {
        post({kind : 'canvasCommand', command : action});
        return;
    }

    switch (action) {
    case 'key':
        key(madeUpKeyEvent(values));
        return;
    case 'spaceUp':
        editor.spaceHeld = false;
        if (editor.lastPointer) updateHover(editor.lastPointer);
        repaintOverlay();
        return;
    case 'hover':
        if (typeof showHover === 'function') showHover(byID(commandText(values, 'id')) || null, false);
        return;
    case 'undo':
    case 'redo':
        stepHistory(action);
        return;
    }

    if (editor.gesture && typeof endGesture === 'function') endGesture();
    finishOpenTextEditing();

    const targetID = commandText(values, 'targetID');
    if (targetID !== '' && !editor.selection.some((el) => idOf(el) === targetID)) return;
    const selectionIDs = commandText(values, 'selectionIDs');
    if (selectionIDs !== '' && selectionIDs !== selectedIDsText()) return;

    if (stepFreeCommands.has(action)) {
        runPlainCommand(action, values);
        return;
    }
    // A throwing edit (a refused image source) ends the command without a step or a snapshot.
    mutate(() => runEditCommand(action, values));
}

function madeUpKeyEvent(values) {
    return {
        key : commandText(values, 'key'),
        shiftKey : commandText(values, 'shift') === 'true',
        metaKey : commandText(values, 'command') === 'true',
        altKey : commandText(values, 'option') === 'true',
        ctrlKey : false,
        target : null,
        preventDefault() {},
        stopPropagation() {},
        stopImmediatePropagation() {},
    };
}

function repaintOverlay() {
    if (typeof repaint === 'function') repaint();
}

function runPlainCommand(action, values) {
    switch (action) {
    case 'refresh':
        repostLayerRows();
        publish();
        return;
    case 'tool':
        setTool(commandText(values, 'tool'));
        return;
    case 'parent':
    case 'child':
    case 'next':
    case 'previous':
        navigate(action);
        return;
    case 'select':
        selectByID(values);
        return;
    case 'selectAt': {
        const target =
            pick(rawHit({clientX : commandNumber(values, 'x'), clientY : commandNumber(values, 'y')}));
        if (target) setSelection([ target ], target.parentElement || editor.root);
        return;
    }
    case 'selectAll':
        setSelection(children(editor.scope || editor.root).filter(editable), editor.scope);
        return;
    case 'clear':
        setSelection([], editor.root);
        return;
    case 'editText': {
        const layer = primary();
        if (layer && canText(layer) && editable(layer)) editText(layer, null, true);
        return;
    }
    case 'selectFirst': {
        const first = children(editor.root)[0];
        if (first) select(first);
        return;
    }
    case 'editFirstText': {
        const first = nodes().find((el) => canText(el));
        if (!first) return;
        setSelection([ first ], first.parentElement || editor.root);
        if (editable(first)) editText(first, null, true);
        return;
    }
    case 'renamePrompt':
        showNameField();
        return;
    case 'copy':
        postCopy();
        return;
    case 'cut':
        if (postCopy()) command('delete');
        return;
    case 'requestPaste':
        post({kind : 'paste'});
        return;
    }
}

function runEditCommand(action, values) {
    const layers = editor.selection.slice();
    const unlocked = layers.filter((el) => !locked(el));
    switch (action) {
    case 'styles':
        applyStyles(values, unlocked);
        return;
    case 'rootStyles':
        for (const name of Object.keys(values))
            if (properties.includes(name)) editor.root.style.setProperty(name, commandText(values, name));
        return;
    case 'moveLayer':
        moveLayer(values);
        return;
    case 'reparent':
        reparentLayer(values);
        return;
    case 'insert':
        insertLayer(values);
        return;
    case 'paste':
        pasteLayers(values);
        return;
    case 'lock': {
        if (layers.length === 0) return;
        const unlock = layers.every((el) => el.hasAttribute('data-morvex-locked'));
        for (const el of layers)
            el.toggleAttribute('data-morvex-locked', !unlock);
        return;
    }
    case 'group':
        groupSelection();
        return;
    case 'ungroup':
        ungroupSelection();
        return;
    case 'duplicate':
        if (layers.length > 0 && unlocked.length === layers.length)
            setSelection(cloneSelection(true), editor.scope);
        return;
    case 'delete':
        if (unlocked.length === 0) return;
        for (const el of unlocked)
            el.remove();
        setSelection(layers.filter((el) => locked(el)), editor.scope);
        return;
    case 'front':
    case 'back':
    case 'forward':
    case 'backward':
        restack(action, layers.filter(editable));
        return;
    case 'alignCenter':
        alignCenters(layers.filter(editable), commandText(values, 'axis') === 'x');
        return;
    case 'nudge': {
        const dx = commandNumber(values, 'dx');
        const dy = commandNumber(values, 'dy');
        for (const el of layers.filter(editable))
            moveItem(snapshotGeometry(el), Number.isFinite(dx) ? dx : 0, Number.isFinite(dy) ? dy : 0);
        return;
    }
    case 'textSizing': {
        const mode = commandText(values, 'mode');
        if (!['fixed', 'auto-width', 'auto-height'].includes(mode)) return;
        for (const el of unlocked.filter(canText)) {
            const size = getComputedStyle(el);
            sizeText(el, mode, parseFloat(size.width), parseFloat(size.height));
        }
        return;
    }
    case 'text':
        for (const el of unlocked.filter(canText)) {
            textContentTarget(el).textContent = commandText(values, 'text');
            el.style.setProperty('white-space', textSizingOf(el) === 'auto-width' ? 'pre' : 'pre-wrap');
        }
        return;
    case 'image':
        for (const el of unlocked.filter((layer) => layer.tagName === 'IMG')) {
            if (Object.hasOwn(values, 'url')) replaceImage(el, commandText(values, 'url'));
            if (Object.hasOwn(values, 'alt')) el.setAttribute('alt', commandText(values, 'alt'));
        }
        return;
    case 'rename': {
        const name = commandText(values, 'name');
        for (const el of layers)
            el.setAttribute('data-morvex-name', name !== '' ? name : el.tagName.toLowerCase());
        return;
    }
    case 'hide':
        for (const el of layers)
            toggleHidden(el);
        return;
    }
}

function selectByID(values) {
    const target = byID(commandText(values, 'id'));
    if (!target) return;
    const anchor = editor.anchorID ? byID(editor.anchorID) : null;
    if (commandText(values, 'range') === 'true' && anchor) {
        const all = nodes();
        const from = all.indexOf(anchor);
        const to = all.indexOf(target);
        setSelection(normalize(all.slice(Math.min(from, to), Math.max(from, to) + 1)), editor.scope);
        return;
    }
    editor.anchorID = idOf(target);
    if (commandText(values, 'toggle') === 'true') {
        const current = editor.selection;
        const next = current.includes(target) ? current.filter((el) => el !== target)
                                              : [...current.filter((el) => !el.contains(target)), target ];
        setSelection(normalize(next), editor.scope);
        return;
    }
    setSelection([ target ], target.parentElement || editor.root);
}

function postCopy() {
    if (editor.selection.length === 0) return false;
    const html = editor.selection.map((el) => cleanClone(el).outerHTML).join('');
    const text = editor.selection.map((el) => el.textContent).join('\n');
    editor.lastCopiedHTML = html;
    post({kind : 'copy', html, text});
    return true;
}

// Border styles go before widths: a width of an unstyled border makes the style solid, and a style
// sent in the same command must win over that.
function styleKeyOrder(name) { return /^border(-(top|right|bottom|left))?-width$/.test(name) ? 1 : 0; }

function applyStyles(values, layers) {
    installCatalogFont(values);
    const names = Object.keys(values)
                      .filter((name) => properties.includes(name) && commandText(values, name) !== 'Mixed')
                      .sort((a, b) => styleKeyOrder(a) - styleKeyOrder(b));
    for (const el of layers) {
        for (const name of names)
            applyStyle(el, name, commandText(values, name));
        const width = names.includes('width') && !isBlank(commandText(values, 'width'));
        const height = names.includes('height') && !isBlank(commandText(values, 'height'));
        if (canText(el) && (width || height)) sizeText(el, height ? 'fixed' : 'auto-height');
    }
}

function applyStyle(el, name, value) {
    if (isBlank(value))
        el.style.removeProperty(name);
    else
        el.style.setProperty(name, value);
    const border = /^border(-(top|right|bottom|left))?-width$/.exec(name);
    // Only a width being set shows the border; removing one must not make an unstyled border appear.
    if (border && !isBlank(value)) {
        const styleName = name.replace(/-width$/, '-style');
        if (getComputedStyle(el).getPropertyValue(styleName).includes('none'))
            el.style.setProperty(styleName, 'solid');
    }
    if ((name === 'left' || name === 'top') && getComputedStyle(el).position === 'static')
        el.style.setProperty('position', 'relative');
    if (name === 'width' || name === 'height') {
        el.style.setProperty(`min-${name}`, '0');
        el.style.setProperty(`max-${name}`, 'none');
        el.style.setProperty('flex-shrink', '0');
    }
}

function installCatalogFont(values) {
    const css = commandText(values, 'fontCSS');
    const fontID = commandText(values, 'fontID');
    if (css === '' || fontID === '' || !editor.selection.some(editable)) return;
    const present = [...editor.root.querySelectorAll('style[data-morvex-font]') ].some(
        (style) => style.getAttribute('data-morvex-font') === fontID);
    if (!present) {
        const style = document.createElement('style');
        style.setAttribute('data-morvex-font', fontID);
        style.textContent = css;
        editor.root.appendChild(style);
    }
    const family = commandText(values, 'font-family').split(',')[0].trim();
    if (family === '' || !document.fonts) return;
    document.fonts.load(`16px ${family}`).then(() => {
        if (editor.destroyed) return;
        repaintOverlay();
        publish();
    }, () => {});
}

// Pasted and inserted layers may come from another program's clipboard or an agent: nothing in them may
// run code or change how the page loads.
function sanitizeLayerMarkup(fragment) {
    for (const el of [...fragment.querySelectorAll(pastedElementsRemoved)])
        el.remove();
    for (const el of fragment.querySelectorAll('*')) {
        for (const attribute of [...el.attributes]) {
            const name = attribute.name.toLowerCase();
            if (name.startsWith('on') || name === 'id' || name === 'data-morvex-node' ||
                (pastedURLAttributes.includes(name) && runsScript(attribute.value)))
                el.removeAttribute(attribute.name);
        }
    }
}

// Browsers drop white space and control characters before they read a URL's scheme.
function runsScript(url) {
    const squeezed = url.replace(/[\u0000-\u0020\u007f]+/g, '').toLowerCase();
    return squeezed.startsWith('javascript:') || squeezed.startsWith('vbscript:');
}

function pasteLayers(values) {
    const parent = insertionParent();
    const html = commandText(values, 'html');
    if (html !== '') {
        const template = document.createElement('template');
        template.innerHTML = html;
        sanitizeLayerMarkup(template.content);
        const pasted = [...template.content.children ];
        for (const el of pasted)
            parent.appendChild(el);
        for (const el of pasted)
            moveItem(snapshotGeometry(el), 16, 16);
        identify();
        setSelection(pasted, editor.scope);
        return;
    }
    const text = commandText(values, 'text');
    if (text === '') return;
    const layer = create('text', parent, 32, 32);
    layer.textContent = text;
    identify();
    setSelection([ layer ], editor.scope);
}

// A component shows another page inside the frame; only web addresses may be loaded there.
function componentURL(source) {
    const url = new URL(source, document.baseURI);
    if (url.protocol !== 'http:' && url.protocol !== 'https:')
        throw new Error('Use an HTTP or HTTPS address for a component');
    return url.href;
}

function insertLayer(values) {
    const kind = commandText(values, 'kind');
    const source = commandText(values, 'src');
    const checkedSource = source === ''          ? ''
                          : kind === 'image'     ? imageURL(source)
                          : kind === 'component' ? componentURL(source)
                                                 : source;
    const atRoot = commandText(values, 'atRoot') === 'true';
    const parent = atRoot ? editor.root : insertionParent();
    const x = commandNumber(values, 'x');
    const y = commandNumber(values, 'y');
    const size = (name) => {
        const value = commandNumber(values, name);
        return Number.isFinite(value) && value !== 0 ? value : undefined;
    };
    const layer = create(kind, parent, Number.isFinite(x) ? x : 32, Number.isFinite(y) ? y : 32,
                         size('width'), size('height'));
    const name = commandText(values, 'name');
    if (name !== '') layer.setAttribute('data-morvex-name', name);
    const text = commandText(values, 'text');
    if (kind === 'text' && text !== '') layer.textContent = text;
    const fill = commandText(values, 'fill');
    if (fill !== '') layer.style.setProperty('background', fill);
    if (kind === 'image' && checkedSource !== '') layer.setAttribute('src', checkedSource);
    if (kind === 'component') {
        const frame = document.createElement('iframe');
        if (checkedSource !== '') frame.setAttribute('src', checkedSource);
        frame.setAttribute('title', name || 'Component');
        frame.setAttribute('style', 'width:100%;height:100%;border:0;');
        frame.setAttribute('data-morvex-component-content', '');
        layer.appendChild(frame);
        layer.setAttribute('data-morvex-component', commandText(values, 'storyID'));
        layer.style.setProperty('background', 'transparent');
    }
    if (!atRoot && flowDisplays.has(getComputedStyle(parent).display)) {
        layer.style.setProperty('position', 'relative');
        layer.style.removeProperty('left');
        layer.style.removeProperty('top');
    }
    identify();
    setSelection([ layer ], editor.scope);
}

function placeMovedLayer(el, parent, point, relativeDisplays) {
    el.style.setProperty('position',
                         relativeDisplays.has(getComputedStyle(parent).display) ? 'relative' : 'absolute');
    el.style.setProperty('left', `${point.x}px`);
    el.style.setProperty('top', `${point.y}px`);
    el.style.setProperty('bottom', 'auto');
    el.style.setProperty('margin', '0');
}

function isContainerOrRoot(el) { return el === editor.root || isContainer(el); }

function moveLayer(values) {
    const moved = byID(commandText(values, 'id'));
    const reference = byID(commandText(values, 'targetId'));
    const placement = commandText(values, 'placement');
    if (!moved || !reference || moved === reference || !editable(moved) || locked(reference) ||
        moved.contains(reference) || !['before', 'after', 'inside'].includes(placement))
        return;
    const parent = placement === 'inside' ? reference : reference.parentElement;
    if (!parent || !isContainerOrRoot(parent) || locked(parent)) return;
    const box = moved.getBoundingClientRect();
    const point = pointIn(parent, box.left, box.top);
    const previousParent = moved.parentElement;
    if (placement === 'inside')
        parent.appendChild(moved);
    else
        parent.insertBefore(moved, placement === 'before' ? reference : reference.nextSibling);
    if (moved.parentElement !== previousParent) {
        placeMovedLayer(moved, parent, point, new Set([ 'flex', 'grid', 'inline-flex', 'inline-grid' ]));
        moved.style.setProperty('right', 'auto');
    }
    setSelection([ moved ], editor.scope);
}

function reparentLayer(values) {
    const layer = byID(commandText(values, 'id'));
    const parentID = commandText(values, 'parentId');
    const parent = parentID === '' ? editor.root : byID(parentID);
    if (!layer || !parent || layer === parent || layer.contains(parent) || !editable(layer) ||
        locked(parent) || !isContainerOrRoot(parent))
        return;
    const box = layer.getBoundingClientRect();
    const point = pointIn(parent, box.left, box.top);
    parent.appendChild(layer);
    placeMovedLayer(layer, parent, point, flowDisplays);
    setSelection([ layer ], editor.scope);
}

function groupSelection() {
    const layers = editor.selection.slice();
    if (layers.length < 2 || layers.some((el) => locked(el))) return;
    const bounds = boundsOf(layers);
    const sharedParent = layers.every((el) => el.parentElement === layers[0].parentElement);
    const parent = sharedParent ? layers[0].parentElement : editor.root;
    const corner = pointIn(parent, bounds.left, bounds.top);
    const group = create('frame', parent, corner.x, corner.y, bounds.width, bounds.height);
    group.style.setProperty('background', 'transparent');
    group.setAttribute('data-morvex-name', 'Group');
    group.setAttribute('data-morvex-group', '');
    // Every box is read before any layer moves: layers in flow would otherwise shift as their
    // neighbours leave, and land in the group away from where they were.
    const boxes = layers.map((el) => el.getBoundingClientRect());
    for (const [index, el] of layers.entries()) {
        const box = boxes[index];
        group.appendChild(el);
        el.style.setProperty('position', 'absolute');
        el.style.setProperty('left', `${box.left - bounds.left}px`);
        el.style.setProperty('top', `${box.top - bounds.top}px`);
        el.style.setProperty('margin', '0');
    }
    identify();
    setSelection([ group ], editor.scope);
}

function ungroupSelection() {
    const freed = [];
    for (const group of editor.selection.filter((el) =>
                                                    el.hasAttribute('data-morvex-group') && !locked(el))) {
        const parent = group.parentElement;
        // Every child's place is read before any of them moves, so children laid out in flow keep their
        // places on screen too.
        const places = [...group.children ].map((child) => {
            const box = child.getBoundingClientRect();
            return {child, point : pointIn(parent, box.left, box.top)};
        });
        for (const {child, point} of places) {
            parent.insertBefore(child, group);
            child.style.setProperty('position', 'absolute');
            child.style.setProperty('left', `${point.x}px`);
            child.style.setProperty('top', `${point.y}px`);
            child.style.setProperty('margin', '0');
            freed.push(child);
        }
        group.remove();
    }
    if (freed.length > 0) setSelection(freed, editor.scope);
}

function documentOrderCompare(a, b) {
    return a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
}

function restack(action, chosen) {
    const byParent = new Map();
    for (const el of chosen) {
        const parent = el.parentElement;
        if (!parent) continue;
        if (!byParent.has(parent)) byParent.set(parent, []);
        byParent.get(parent).push(el);
    }
    const chosenSet = new Set(chosen);
    for (const [parent, list] of byParent) {
        list.sort(documentOrderCompare);
        if (action === 'front') {
            for (const el of list)
                parent.appendChild(el);
        } else if (action === 'back') {
            for (const el of list.slice().reverse())
                parent.prepend(el);
        } else if (action === 'forward') {
            for (const el of list.slice().reverse()) {
                const next = el.nextElementSibling;
                if (next && !chosenSet.has(next)) next.after(el);
            }
        } else {
            for (const el of list) {
                const previous = el.previousElementSibling;
                if (previous && !chosenSet.has(previous)) previous.before(el);
            }
        }
    }
}

function alignCenters(layers, horizontal) {
    if (layers.length === 0) return;
    const target = layers.length === 1 && layers[0].parentElement
                       ? layers[0].parentElement.getBoundingClientRect()
                       : boundsOf(layers);
    const targetCentre = horizontal ? target.left + target.width / 2 : target.top + target.height / 2;
    for (const el of layers) {
        const box = el.getBoundingClientRect();
        const centre = horizontal ? box.left + box.width / 2 : box.top + box.height / 2;
        const distance = targetCentre - centre;
        moveItem(snapshotGeometry(el), horizontal ? distance : 0, horizontal ? 0 : distance);
    }
}

function toggleHidden(el) {
    if (el.style.display === 'none') {
        el.style.setProperty('display', el.getAttribute('data-morvex-display') || 'block');
        el.removeAttribute('data-morvex-display');
        return;
    }
    el.setAttribute('data-morvex-display', getComputedStyle(el).display);
    el.style.setProperty('display', 'none');
}

function imageURL(source) {
    const url = new URL(source, document.baseURI);
    if (!imageSchemes.has(url.protocol)) throw new Error('Use an imported asset or an HTTPS image URL');
    if (url.protocol === 'data:' && !url.href.startsWith('data:image/'))
        throw new Error('Supply an image source');
    return url.href;
}

function replaceImage(el, source) {
    const href = imageURL(source);
    el.removeAttribute('srcset');
    el.removeAttribute('sizes');
    if (el.parentElement && el.parentElement.tagName === 'PICTURE')
        for (const alternative of [...el.parentElement.querySelectorAll(':scope > source')])
            alternative.remove();
    el.setAttribute('src', href);
}

function nameFieldPlacement(box) {
    const left = Math.max(0, Math.min(box.left, window.innerWidth - 230));
    const top = Math.max(0, Math.min(box.top, window.innerHeight - 70));
    return {left, top};
}

function showNameField() {
    closeMenu();
    const layer = primary();
    if (!layer) return;
    const layerID = idOf(layer);
    const box = document.createElement('div');
    box.className = 'menu name-field';
    const place = nameFieldPlacement(layer.getBoundingClientRect());
    box.style.setProperty('position', 'fixed');
    box.style.setProperty('left', `${place.left}px`);
    box.style.setProperty('top', `${place.top}px`);
    box.style.setProperty('min-width', '0');
    const field = document.createElement('input');
    field.type = 'text';
    field.setAttribute('aria-label', 'Layer name');
    field.setAttribute('style',
                       'box-sizing:border-box;width:210px;padding:8px;background:#38353f;color:#fff;' +
                           'border:1px solid #9b87ff;border-radius:4px;' +
                           'font:12px system-ui,sans-serif;outline:none;');
    field.value = nameOf(layer);
    field.addEventListener('keydown', (event) => {
        event.stopPropagation();
        if (event.key === 'Enter') {
            event.preventDefault();
            const name = field.value;
            closeMenu();
            command('rename', {name, targetID : layerID});
        } else if (event.key === 'Escape') {
            event.preventDefault();
            closeMenu();
        }
    });
    box.appendChild(field);
    openMenuBox(box);
    field.focus();
    field.select();
}
