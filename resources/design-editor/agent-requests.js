// Requests from AI agents: bounded reads of the page's layers and edits that
// take the same path as a person's (one history step per request, or one per
// batch). Every refusal is a thrown Error whose text tells the agent what to
// do instead; checks run before anything changes, so a failing request leaves
// the page as it was.
//
// Defined here:
//   agentRequest(request)   answers one request object with a result object, or throws
//
// Uses from other files:
//   page-model.js: identify(), nodes(), isLayer(el), idOf(el), byID(id), scopeByID(id), children(el),
//                  canText(el), isContainer(el), locked(el), normalize(list), select(el), cleanClone(el),
//                  serialize(), state(), computedProperties(el), excludedSelector, nodeKey
//   history.js:    mutate(fn), remember(before), restore(value), finishOpenTextEditing()
//   commands.js:   replaceImage(el, source), runsScript(url), imageSchemes, pastedURLAttributes
//   text-editing.js: textContentTarget(el)

const agentHelperSelector = "[data-radix-focus-guard],[data-agentation],[data-agentation-root]," +
                            "#agentation-toolbar-root,[data-morvex-overlay]";
const agentRowBytes = 28000;
const agentEditOperations = new Set([
    "replace", "insert-before", "insert-after", "insert-children", "text", "styles", "delete", "duplicate",
    "move", "rename", "image"
]);
const agentFragmentOperations = new Set([ "replace", "insert-before", "insert-after", "insert-children" ]);
const agentRemovedElements = "script,iframe,object,embed,base,link,meta,[data-morvex-overlay]";
const agentHeadingSelector = "h1,h2,h3,h4,h5,h6";
const agentTooLargeMessage = "Request a smaller subtree using the outline. HTML was not truncated.";

function agentFail(message) { throw new Error(message); }

function agentTidy(text) { return String(text || "").trim().replace(/\s+/g, " "); }

function agentByteSize(text) { return new TextEncoder().encode(text).length; }

function agentClamp(value, low, high) { return Math.min(high, Math.max(low, value)); }

function agentNumber(value) {
    const number = Number(value);
    return value === null || value === undefined || !Number.isFinite(number) ? null : Math.floor(number);
}

function agentID(el) { return el === editor.root ? "root" : idOf(el); }

function agentHasElementChildren(el) { return el.firstElementChild !== null; }

function agentVisibility(el) {
    const helper = !!el.closest(agentHelperSelector);
    const rect = el.getBoundingClientRect();
    let visible = !helper && el.getClientRects().length > 0 && rect.width > 0 && rect.height > 0;
    if (visible) {
        const visibility = getComputedStyle(el).visibility;
        visible = visibility !== "hidden" && visibility !== "collapse";
    }
    for (let node = el; visible && node; node = node.parentElement)
        if (getComputedStyle(node).opacity === "0") visible = false;
    return {
        visible,
        helper,
        ariaHidden : !!el.closest('[aria-hidden="true"]'),
        offscreen : rect.right <= 0 || rect.bottom <= 0 || rect.left >= window.innerWidth ||
                        rect.top >= window.innerHeight,
    };
}

function agentRole(el) {
    const given = el.getAttribute("role");
    if (given && given.trim() !== "") return given;
    const tag = upperTag(el);
    if (/^H[1-6]$/.test(tag)) return "heading";
    if (tag === "INPUT") {
        const type = (el.getAttribute("type") || "").toLowerCase();
        return type === "checkbox" || type === "radio" ? type : "textbox";
    }
    const byTag = {
        BUTTON : "button",
        TEXTAREA : "textbox",
        SELECT : "combobox",
        IMG : "img",
        NAV : "navigation",
        MAIN : "main",
        ASIDE : "complementary",
        FORM : "form",
        A : "link",
    };
    return byTag[tag] || null;
}

function agentFirstName(el) {
    const labelled = (el.getAttribute("aria-labelledby") || "")
                         .split(/\s+/)
                         .filter((id) => id !== "")
                         .map((id) => document.getElementById(id))
                         .filter((label) => label !== null)
                         .map((label) => agentTidy(label.textContent))
                         .join(" ");
    const candidates = [
        el.getAttribute("data-morvex-name"), el.getAttribute("aria-label"), labelled, el.getAttribute("alt"),
        el.getAttribute("title")
    ];
    for (const candidate of candidates)
        if (agentTidy(candidate) !== "") return candidate;
    return "";
}

function agentFieldName(el) {
    const tag = upperTag(el);
    if (tag !== "INPUT" && tag !== "TEXTAREA" && tag !== "SELECT") return "";
    const before = el.previousElementSibling;
    if (before && upperTag(before) === "LABEL" && agentTidy(before.textContent) !== "")
        return before.textContent;
    for (const name of ["placeholder", "name", "type"])
        if (agentTidy(el.getAttribute(name)) !== "") return el.getAttribute(name);
    return el.localName;
}

function agentStructureName(el) {
    const role = agentRole(el);
    const heading = el.querySelector(agentHeadingSelector);
    if (heading) return `${role || "Section"}: ${agentTidy(heading.textContent)}`;
    const label = el.querySelector("label");
    if (label) return `Field group: ${agentTidy(label.textContent)}`;
    if (role) return role;
    const count = children(el).length;
    const display = getComputedStyle(el);
    if (display.display.includes("flex"))
        return `${display.flexDirection.startsWith("column") ? "Column" : "Row"} (${count})`;
    if (display.display.includes("grid")) return `Grid (${count})`;
    return count > 0 ? `Group (${count})` : el.localName;
}

function agentName(el) {
    let name = agentFirstName(el);
    if (name === "" && el.labels && el.labels.length > 0)
        name = [...el.labels ].map((label) => agentTidy(label.textContent)).join(" ");
    if (agentTidy(name) === "") name = agentFieldName(el);
    if (agentTidy(name) === "" && el !== editor.root && canText(el)) name = el.innerText || el.textContent;
    if (agentTidy(name) === "") name = agentStructureName(el);
    return agentTidy(name).slice(0, 120);
}

function agentDescribe(el) {
    const rect = el.getBoundingClientRect();
    return Object.assign(
        {nodeId : agentID(el), tag : el.localName, name : agentName(el), role : agentRole(el)},
        agentVisibility(el), {
            text : agentHasElementChildren(el) ? null : (el.textContent || "").slice(0, 200),
            x : rect.left,
            y : rect.top,
            width : rect.width,
            height : rect.height,
        });
}

function agentReceipt(el) {
    return {
        nodeId : agentID(el),
        tag : el.localName,
        name : agentName(el),
        text : agentHasElementChildren(el) ? null : (el.textContent || "").slice(0, 100),
    };
}

// The request's node: its nodeId, else the one node its selector matches,
// else the root. Nodes of the editor's chrome never match.
function agentTarget(request) {
    const root = editor.root;
    if (typeof request.nodeId === "string" && request.nodeId !== "") {
        if (request.nodeId === "root") return root;
        return scopeByID(request.nodeId) || agentFail("Node no longer exists; refresh the frame outline.");
    }
    if (typeof request.selector !== "string" || request.selector === "") return root;
    let matches;
    try {
        matches = [...root.querySelectorAll(request.selector) ];
        if (root.matches(request.selector)) matches.unshift(root);
    } catch (error) {
        agentFail("Invalid CSS selector. Supply a valid unique selector or nodeId.");
    }
    matches = matches.filter((el) => !el.closest("[data-morvex-overlay]"));
    if (matches.length === 0)
        agentFail("Selector matched no nodes. Check the selector or refresh the frame outline.");
    if (matches.length > 1)
        agentFail(`Selector matched ${matches.length} nodes. Supply a unique selector or nodeId.`);
    return matches[0];
}

function agentShown(el, includeHidden) {
    if (includeHidden) return true;
    const visibility = agentVisibility(el);
    return visibility.visible && !visibility.helper;
}

// One page of the target's layer tree, depth first: every shown node is
// counted, rows stop at the limit or at the byte budget.
function agentOutline(target, request, finding) {
    const givenLimit = agentNumber(request.limit);
    const limit = agentClamp(givenLimit === null || givenLimit === 0 ? 100 : givenLimit, 1, 500);
    const givenDepth = agentNumber(request.depth);
    const depth = agentClamp(givenDepth === null ? (finding ? 50 : 3) : givenDepth, 0, finding ? 50 : 10);
    const offset = Math.max(0, agentNumber(request.offset) || 0);
    const query = finding ? String(request.query ?? "").toLocaleLowerCase() : "";
    const role = finding ? String(request.role ?? "").toLowerCase() : "";
    const includeHidden = request.includeHidden === true;
    const rows = [];
    let total = 0;
    let remaining = agentRowBytes;
    let budgetSpent = false;
    // Outlines match every node; only a search needs each node's name.
    const matches = (el) => {
        if (!finding) return null;
        const description = agentDescribe(el);
        if (role !== "" && description.role !== role) return false;
        if (query === "") return description;
        const text = agentHasElementChildren(el) ? "" : (el.textContent || "").slice(0, 500);
        return `${description.name} ${description.tag} ${text}`.toLocaleLowerCase().includes(query)
                   ? description
                   : false;
    };
    const visit = (el, level) => {
        if (!agentShown(el, includeHidden)) return;
        const matched = matches(el);
        if (matched !== false) {
            if (!budgetSpent && total >= offset && rows.length < limit) {
                const row = Object.assign(matched || agentDescribe(el), {
                    depth : level,
                    childCount : children(el).filter((child) => agentShown(child, includeHidden)).length,
                });
                const bytes = agentByteSize(JSON.stringify(row));
                if (bytes <= remaining) {
                    rows.push(row);
                    remaining -= bytes;
                } else {
                    budgetSpent = true;
                }
            }
            total += 1;
        }
        if (level < depth)
            for (const child of children(el))
                visit(child, level + 1);
    };
    visit(target, 0);
    const next = offset + rows.length;
    return {nodes : rows, total, offset, nextOffset : next < total ? next : null, includeHidden};
}

function agentClassNames(target) {
    const names = new Set();
    for (const el of [target, ...target.querySelectorAll("*")])
        for (const name of el.classList)
            names.add(name);
    return names;
}

// Captured style rules: all of them for authored CSS, otherwise the class
// rules that reach the target's subtree.
function agentCSS(target) {
    const authored = document.querySelector("style[data-morvex-authored-css]") !== null;
    const wanted = new Set([...agentClassNames(target) ].map((name) => "." + CSS.escape(name)));
    const rules = [];
    for (const style of document.querySelectorAll("style[data-morvex-captured-styles]")) {
        if (!style.sheet) continue;
        for (const rule of style.sheet.cssRules)
            if (authored || wanted.has(rule.selectorText)) rules.push(rule.cssText);
    }
    return rules.join("\n");
}

function agentHTML(target, request) {
    const givenMax = agentNumber(request.maxBytes);
    const max = agentClamp(givenMax === null || givenMax === 0 ? 30000 : givenMax, 1000, 100000);
    const description = agentDescribe(target);
    const html = cleanClone(target).outerHTML;
    const fullCSS = agentCSS(target);
    const cssBytes = agentByteSize(fullCSS);
    const cssOmitted = cssBytes + agentByteSize(html) + 5000 > max;
    const styles = computedProperties(target);
    const payload =
        Object.assign({}, description, {html, css : cssOmitted ? "" : fullCSS, cssBytes, cssOmitted, styles});
    const bytes = agentByteSize(JSON.stringify(payload));
    if (bytes <= max) return Object.assign(payload, {bytes});
    const summary = Object.assign({}, description, {bytes, tooLarge : true, message : agentTooLargeMessage});
    const withStyles = Object.assign({}, summary, {styles});
    return agentByteSize(JSON.stringify(withStyles)) <= max ? withStyles : summary;
}

// Markup from an agent may not run code or change how the page loads.
function agentFragment(request) {
    const template = document.createElement("template");
    template.innerHTML = typeof request.html === "string" ? request.html : "";
    if (template.content.querySelector("*") === null) agentFail("Supply at least one HTML element");
    for (const el of [...template.content.querySelectorAll(agentRemovedElements)])
        el.remove();
    for (const el of template.content.querySelectorAll("*")) {
        for (const attribute of [...el.attributes]) {
            const name = attribute.name.toLowerCase();
            if (name.startsWith("on") || name === nodeKey ||
                (pastedURLAttributes.includes(name) && runsScript(attribute.value)))
                el.removeAttribute(attribute.name);
        }
    }
    const elements = [...template.content.children ];
    if (elements.length === 0) agentFail("No supported HTML elements remain after sanitizing");
    return elements;
}

function agentImageSource(request) {
    if (request.imageURL === undefined || request.imageURL === null) return null;
    let url;
    try {
        url = new URL(String(request.imageURL), document.baseURI);
    } catch (error) {
        agentFail("Invalid image source");
    }
    if (!imageSchemes.has(url.protocol) || (url.protocol === "data:" && !url.href.startsWith("data:image/")))
        agentFail("Invalid image source");
    return url.href;
}

function agentCSSName(key) {
    return key.startsWith("--") ? key : key.replace(/[A-Z]/g, (letter) => "-" + letter.toLowerCase());
}

// [name, value, priority] for every style, checked on a detached element.
function agentStyles(request) {
    const given = request.styles && typeof request.styles === "object" ? request.styles : {};
    const list = [];
    for (const [key, raw] of Object.entries(given)) {
        const name = agentCSSName(key);
        const text = raw === null || raw === undefined ? "" : String(raw);
        const important = /\s*!important\s*$/i;
        const priority = important.test(text) ? "important" : "";
        const value = text.replace(important, "").trim();
        const probe = document.createElement("div").style;
        if (value !== "") {
            probe.setProperty(name, value, priority);
            if (probe.getPropertyValue(name) === "") agentFail(`Invalid CSS ${key}: ${text}`);
        } else if (!name.startsWith("--")) {
            probe.setProperty(name, "initial");
            if (probe.getPropertyValue(name) === "") agentFail(`Unknown CSS property: ${key}`);
        }
        list.push([ name, value, priority ]);
    }
    return list;
}

function agentMoveParent(target, request) {
    const id = request.parentId;
    const parent = id === "root" ? editor.root : typeof id === "string" ? scopeByID(id) : null;
    if (!parent || (parent !== editor.root && !isContainer(parent)) || locked(parent) || parent === target ||
        target.contains(parent))
        agentFail("Choose an unlocked container outside this node");
    const index = request.index;
    if (index !== undefined && index !== null && !(Number.isInteger(index) && index >= 0))
        agentFail("index must be a nonnegative integer");
    return {parent, index : Number.isInteger(index) ? index : null};
}

// Everything an edit needs, checked before the page changes.
function agentCheckEdit(target, request, operation) {
    const root = editor.root;
    if (!agentEditOperations.has(operation)) agentFail("Unknown node operation");
    if (locked(target) || (target === root && operation !== "insert-children" && operation !== "styles"))
        agentFail("Choose an unlocked child node for editing.");
    if (operation === "insert-children" && target !== root && !isContainer(target))
        agentFail("This node cannot contain children");
    if (agentFragmentOperations.has(operation)) return {elements : agentFragment(request)};
    if (operation === "text" && !canText(target)) agentFail("Choose a text node");
    if (operation === "image") {
        if (upperTag(target) !== "IMG") agentFail("Choose an image node");
        return {source : agentImageSource(request)};
    }
    if (operation === "styles") return {styles : agentStyles(request)};
    if (operation === "move") return agentMoveParent(target, request);
    return {};
}

// The nearest layer (or the root) holding `el`.
function agentParentOf(el) {
    for (let parent = el.parentElement; parent; parent = parent.parentElement)
        if (parent === editor.root || isLayer(parent)) return parent;
    return null;
}

function agentLayersOf(el) { return [ el, ...el.querySelectorAll("*") ].filter(isLayer); }

function agentSetSelection(list) {
    editor.selectionRevision += 1;
    editor.selection = normalize(list);
}

function agentDuplicate(target) {
    const copy = cleanClone(target);
    for (const el of [copy, ...copy.querySelectorAll("*")])
        el.removeAttribute(nodeKey);
    target.after(copy);
    return copy;
}

function agentMove(target, checked) {
    const siblings = children(checked.parent).filter((child) => child !== target);
    if (checked.index !== null && checked.index < siblings.length)
        siblings[checked.index].before(target);
    else if (siblings.length > 0)
        siblings[siblings.length - 1].after(target);
    else
        checked.parent.appendChild(target);
}

// Applies a checked edit; returns the nodes it edited.
function agentApply(target, request, operation, checked) {
    switch (operation) {
    case "image":
        if (checked.source !== null) replaceImage(target, checked.source);
        if (request.alt !== undefined && request.alt !== null)
            target.setAttribute("alt", String(request.alt));
        return [ target ];
    case "text":
        textContentTarget(target).textContent =
            request.text === undefined || request.text === null ? "" : String(request.text);
        return [ target ];
    case "styles":
        for (const [name, value, priority] of checked.styles) {
            if (value === "")
                target.style.removeProperty(name);
            else
                target.style.setProperty(name, value, priority);
        }
        return [ target ];
    case "rename":
        target.setAttribute("data-morvex-name",
                            request.name === undefined || request.name === null ? "" : String(request.name));
        return [ target ];
    case "delete":
        target.remove();
        agentSetSelection(editor.selection.filter((el) => el.isConnected));
        return [];
    case "move":
        agentMove(target, checked);
        agentSetSelection([ target ]);
        return [ target ];
    case "duplicate": {
        const copy = agentDuplicate(target);
        identify();
        agentSetSelection([ copy ]);
        return [ copy ];
    }
    }
    const elements = checked.elements;
    if (operation === "replace")
        target.replaceWith(...elements);
    else if (operation === "insert-before")
        target.before(...elements);
    else if (operation === "insert-after")
        target.after(...elements);
    else
        target.append(...elements);
    identify();
    agentSetSelection(elements.filter(isLayer));
    return elements;
}

function agentAffectedParents(parents) {
    const root = editor.root;
    const seen = [];
    for (const parent of parents)
        if (parent && !seen.includes(parent) &&
            (parent === root || (parent.isConnected && root.contains(parent))))
            seen.push(parent);
    return seen.map((parent) => {
        const list = children(parent);
        return {nodeId : agentID(parent), childIds : list.slice(0, 100).map(idOf), childCount : list.length};
    });
}

function agentEdit(target, request, operation) {
    const checked = agentCheckEdit(target, request, operation);
    const before = new Set(nodes());
    const oldParent = agentParentOf(target);
    const removed = operation === "delete" || operation === "replace" ? agentLayersOf(target).map(idOf) : [];
    const sourceLayers = operation === "duplicate" ? agentLayersOf(target) : [];
    const edited = mutate(() => {
        const result = agentApply(target, request, operation, checked);
        identify();
        return result;
    });
    const present = edited.filter((el) => el.isConnected);
    const created = nodes().filter((el) => !before.has(el));
    const result = {
        updated : true,
        updatedNodes : present.slice(0, 20).map(agentReceipt),
        createdNodes : created.slice(0, 20).map(agentReceipt),
        createdCount : created.length,
        removedNodeIds : removed.slice(0, 100),
        removedCount : removed.length,
    };
    if (operation === "duplicate") {
        const copies = agentLayersOf(edited[0]);
        const map = {};
        sourceLayers.slice(0, 100).forEach((source, index) => {
            if (copies[index]) map[idOf(source)] = idOf(copies[index]);
        });
        result.descendantIdMap = map;
    }
    result.affectedParents = agentAffectedParents([ oldParent, ...present.map(agentParentOf) ]);
    result.selection = editor.selection.slice(0, 20).map(agentReceipt);
    return result;
}

// All updates or none: a failing update puts back the state from before the batch.
function agentBatch(request) {
    if (editor.agentBatch) agentFail("Nested batches are not supported");
    const updates = request.updates;
    if (!Array.isArray(updates) || updates.length < 1 || updates.length > 100)
        agentFail("Supply 1–100 updates");
    finishOpenTextEditing();
    const before = state();
    const results = [];
    editor.agentBatch = true;
    try {
        for (const update of updates)
            results.push(agentRequest(update));
    } catch (error) {
        editor.agentBatch = false;
        restore(before);
        publish(false);
        agentFail("Batch rolled back: " + (error && error.message ? error.message : String(error)));
    } finally {
        editor.agentBatch = false;
    }
    remember(before);
    return {updated : true, results};
}

function agentRequest(request) {
    const given = request && typeof request === "object" && !Array.isArray(request) ? request : {};
    const operation = typeof given.operation === "string" ? given.operation : "";
    identify();
    if (operation === "document-source") return {html : serialize()};
    if (operation === "batch") return agentBatch(given);
    const target = agentTarget(given);
    switch (operation) {
    case "outline":
    case "find":
        return agentOutline(target, given, operation === "find");
    case "bounds":
        return agentDescribe(target);
    case "html":
        return agentHTML(target, given);
    case "select":
        select(target === editor.root ? null : target);
        return {selection : editor.selection.map(agentDescribe)};
    }
    return agentEdit(target, given, operation);
}
