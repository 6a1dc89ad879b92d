// The body of an async function run in a rendered story page, with
// `capturePageZoom` (the view's page zoom) declared before it. It answers the
// story as a standalone design document whose look does not depend on the
// page's style sheets: every element's computed style is frozen into shared
// classes, pseudo-elements become real spans, form state moves into the
// markup, and nothing of the page runs, links away or dies with the preview.
// The page itself is left as it was, but for finished entrance animations and
// a hidden frame that lives only while the capture runs.
const storyRoot = document.getElementById('storybook-root') || document.getElementById('root');
const storybookPreview = window.__STORYBOOK_PREVIEW__;
const rendered = storyRoot && (storyRoot.childElementCount > 0 || storyRoot.textContent.trim() !== '');
if ((storybookPreview && !storybookPreview.currentRender) || !rendered || !document.body ||
    document.body.classList.contains('sb-show-errordisplay'))
    // Thrown as text, so that the reason reaches the person word for word.
    throw 'Wait for the story preview to finish loading.';

// A web font may never settle.
if (document.fonts)
    await Promise.race(
        [ document.fonts.ready.catch(() => undefined), new Promise((resolve) => setTimeout(resolve, 1000)) ]);

// Entrance animations show their final state.
for (const animation of document.getAnimations ? document.getAnimations() : []) {
    try {
        const end = animation.effect && animation.effect.getComputedTiming().endTime;
        if (Number.isFinite(end)) animation.finish();
    } catch {
    }
}

const bodyCopy = document.body.cloneNode(true);
const pageElements = [ document.body, ...document.body.querySelectorAll('*') ];
const copyElements = [ bodyCopy, ...bodyCopy.querySelectorAll('*') ];

const unquotedFamilies = (text) =>
    text.split(',').map((name) => name.trim().replace(/["']/g, '').toLowerCase()).filter((name) => name);
const usedFamilies = new Set();

const absoluteAddress = (value, base) => {
    try {
        return new URL(value, base).href;
    } catch {
        return null;
    }
};

const absoluteCSS = (css, base) => css.replace(
    /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*?))\s*\)/gi, (whole, doubleQuoted, singleQuoted, bare) => {
        const value = (doubleQuoted ?? singleQuoted ?? bare ?? '').trim();
        if (value === '' || value.startsWith('#') || /^data:/i.test(value)) return whole;
        const resolved = absoluteAddress(value, base);
        return resolved === null ? whole
                                 : 'url("' + resolved.replace(/["\\]/g, '\\$&').replace(/\n/g, '%0A') + '")';
    });

// Logical properties repeat what their physical forms already say.
const logicalProperty =
    /^(?:(?:min-|max-)?(?:block|inline)-size|contain-intrinsic-(?:block|inline)-size|inset-(?:block|inline)(?:-start|-end)?|(?:scroll-)?(?:margin|padding)-(?:block|inline)(?:-start|-end)?|border-(?:block|inline)(?:-start|-end)?(?:-width|-style|-color)?|overflow-(?:block|inline)|overscroll-behavior-(?:block|inline)|border-(?:start|end)-(?:start|end)-radius)$/;
const motionProperty = /^(?:-webkit-)?(?:animation|transition)(?:-|$)/;

// When a property says nothing in an element's state: each condition reads
// the element's computed style.
const conditions = [
    [ /^(?:-webkit-)?perspective-origin$/, (value) => value('perspective') === 'none' ],
    [
        /^(?:-webkit-)?transform-origin$/, (value) => ['transform', 'translate', 'rotate', 'scale'].every(
                                               (name) => ['none', ''].includes(value(name)))
    ],
    [
        /^(?:-webkit-)?column-rule-/,
        (value) => value('column-count') === 'auto' && value('column-width') === 'auto'
    ],
    [ /^(?:-webkit-)?text-decoration-color$/, (value) => value('text-decoration-line') === 'none' ],
    [
        /^(?:-webkit-)?text-emphasis-color$/,
        (value) => (value('text-emphasis-style') || value('-webkit-text-emphasis-style')) === 'none'
    ],
    [ /^-webkit-text-stroke-color$/, (value) => parseFloat(value('-webkit-text-stroke-width')) === 0 ],
    [ /^outline-/, (value) => value('outline-style') === 'none' ],
];
const skippedAlways = () => true;
// Per property name: null when it always counts, else when it is skipped.
const skipRules = new Map();
const skipRuleOf = (name) => {
    if (!skipRules.has(name)) {
        let rule = null;
        if (name.startsWith('--') || logicalProperty.test(name) || motionProperty.test(name) ||
            [ '-webkit-user-modify', 'user-modify', 'content' ].includes(name))
            rule = skippedAlways;
        else
            rule = (conditions.find(([ pattern ]) => pattern.test(name)) || [ null, null ])[1];
        skipRules.set(name, rule);
    }
    return skipRules.get(name);
};

const sides = [ 'top', 'right', 'bottom', 'left' ];
const borderProperties =
    sides.flatMap((side) => ['width', 'style', 'color'].map((part) => 'border-' + side + '-' + part));

// Writes onto `copy` the properties of `style` that differ from `defaults`,
// plus those a reader needs to see the box as it was.
const compactStyle = (style, copy, defaults) => {
    for (const family of unquotedFamilies(style.getPropertyValue('font-family')))
        usedFamilies.add(family);
    copy.removeAttribute('style');
    const color = style.getPropertyValue('color');
    const read = (name) => style.getPropertyValue(name);
    for (let index = 0; index < style.length; ++index) {
        const name = style[index];
        const skips = skipRuleOf(name);
        if (skips && skips(read)) continue;
        const value = style.getPropertyValue(name);
        if (value === defaults[name]) continue;
        copy.style.setProperty(name, name === '-webkit-text-fill-color' && value === color ? 'currentColor'
                                                                                           : value);
    }
    const boxProperties = [ 'box-sizing', ...borderProperties ];
    if (style.getPropertyValue('outline-style') !== 'none')
        boxProperties.push('outline-width', 'outline-style', 'outline-color');
    if (style.getPropertyValue('column-count') !== 'auto' ||
        style.getPropertyValue('column-width') !== 'auto')
        boxProperties.push('column-rule-width', 'column-rule-style', 'column-rule-color');
    for (const name of boxProperties)
        copy.style.setProperty(name, style.getPropertyValue(name));
};

const placeholders = collectPlaceholderRules();

// Defaults: what a blank element of the same kind computes to in the same
// surroundings, in a blank document that no page rule reaches. A wrapper
// carries the surroundings (the parent's computed properties, or the
// element's own for its pseudo-elements); only one is in the frame at a
// time, so each measure lays out a tiny document.
const frame = document.createElement('iframe');
frame.setAttribute('aria-hidden', 'true');
frame.setAttribute('tabindex', '-1');
// Through the style object, which a page's style policy leaves alone.
frame.style.cssText = 'all:initial!important;position:fixed!important;left:0!important;top:0!important;' +
                      'width:' + window.innerWidth + 'px!important;height:' + window.innerHeight +
                      'px!important;border:0!important;visibility:hidden!important;' +
                      'pointer-events:none!important;z-index:-2147483647!important';
document.documentElement.append(frame);

const placeholderRules = [];
const styleText = [];
let documentCopy;
try {
    const blank = frame.contentDocument;
    blank.open();
    blank.write('<!doctype html><html><head></head><body></body></html>');
    blank.close();
    const blankWindow = blank.defaultView;

    const snapshot = (style) => {
        const values = Object.create(null);
        for (let index = 0; index < style.length; ++index)
            values[style[index]] = style.getPropertyValue(style[index]);
        return values;
    };
    // Per parent, and per distinct surroundings, since siblings of a list or
    // grid often share them.
    const surroundingsOf = new Map();
    const surroundings = new Map();
    const defaultsIn = (owner, namespace, tag) => {
        let entry = surroundingsOf.get(owner);
        if (!entry) {
            const style = getComputedStyle(owner);
            const declarations = [];
            for (let index = 0; index < style.length; ++index) {
                const name = style[index];
                if (!name.startsWith('--'))
                    declarations.push(name + ': ' + style.getPropertyValue(name) + ';');
            }
            const text = declarations.join(' ');
            entry = surroundings.get(text);
            if (!entry) {
                const wrapper = blank.createElement('div');
                wrapper.style.cssText = text;
                entry = {wrapper, defaults : new Map()};
                surroundings.set(text, entry);
            }
            surroundingsOf.set(owner, entry);
        }
        const key = namespace + ' ' + tag;
        let defaults = entry.defaults.get(key);
        if (!defaults) {
            const element = blank.createElementNS(namespace, tag);
            entry.wrapper.append(element);
            blank.body.append(entry.wrapper);
            defaults = snapshot(blankWindow.getComputedStyle(element));
            element.remove();
            entry.wrapper.remove();
            entry.defaults.set(key, defaults);
        }
        return defaults;
    };
    const htmlNamespace = 'http://www.w3.org/1999/xhtml';
    const elementDefaults = (element) =>
        defaultsIn(element.parentElement, element.namespaceURI || htmlNamespace, element.localName);

    const zoom =
        typeof capturePageZoom === 'number' && Number.isFinite(capturePageZoom) && capturePageZoom > 0
            ? capturePageZoom
            : null;
    const droppedTags = new Set([ 'script', 'style', 'link', 'iframe', 'object', 'embed' ]);
    const outsideTheStory = '[data-agentation],[data-agentation-root],#agentation-toolbar-root,' +
                            '[data-morvex-overlay],.sb-wrapper,#storybook-docs';
    const dropped = new Set();
    const withoutGeneratedContent = new Set([
        'input', 'textarea', 'select', 'img', 'br', 'hr', 'wbr', 'video', 'audio', 'canvas', 'meter',
        'progress'
    ]);
    // Some engines answer the element's own style for the placeholder; a
    // fallback built from that would paint placeholders in the text colour.
    const probe = blank.createElement('input');
    blank.body.append(probe);
    const placeholderResolved =
        blankWindow.getComputedStyle(probe, '::placeholder').getPropertyValue('color') !==
        blankWindow.getComputedStyle(probe).getPropertyValue('color');
    probe.remove();

    for (let index = 0; index < pageElements.length && index < copyElements.length; ++index) {
        const page = pageElements[index];
        const copy = copyElements[index];
        if (copy.parentElement && dropped.has(copy.parentElement)) {
            dropped.add(copy);
            continue;
        }
        if (droppedTags.has(page.localName) || page.closest(outsideTheStory)) {
            dropped.add(copy);
            copy.remove();
            continue;
        }
        const style = getComputedStyle(page);
        compactStyle(style, copy, elementDefaults(page));

        const isSVG = page instanceof SVGElement;
        // The engine reports these divided by the page zoom.
        if (isSVG && zoom !== null) {
            for (const name of ['cx', 'cy', 'r', 'rx', 'ry', 'x', 'y']) {
                const value = style.getPropertyValue(name);
                if (!/^-?[\d.]+(?:e[+-]?\d+)?px$/i.test(value) || parseFloat(value) === 0) continue;
                copy.style.setProperty(name, parseFloat(value) * zoom + 'px');
            }
        }
        copy.style.setProperty('animation', 'none', 'important');
        copy.style.setProperty('transition', 'none', 'important');

        for (const name of copy.getAttributeNames())
            if (/^on/i.test(name) || name === 'srcset' || name === 'autofocus') copy.removeAttribute(name);

        const tag = isSVG ? '' : page.localName;
        if (tag === 'img' && page.currentSrc) copy.setAttribute('src', page.currentSrc);
        if (isSVG) {
            for (const attribute of Array.from(copy.attributes)) {
                if (attribute.localName !== 'href' || attribute.value.startsWith('#')) continue;
                const address = absoluteAddress(attribute.value, document.baseURI);
                if (address !== null) attribute.value = address;
            }
        }
        if (tag === 'input' || tag === 'textarea') {
            copy.setAttribute('data-morvex-placeholder', String(index));
            placeholderRules.push(...placeholderRulesFor(page, style, index, placeholderResolved));
        }
        if (tag === 'input') {
            // A file name or a password stays on this computer; a password
            // field shows as many dots whatever they stand for.
            if (page.type === 'password')
                copy.setAttribute('value', '\u2022'.repeat(page.value.length));
            else if (page.type !== 'file')
                copy.setAttribute('value', page.value);
            copy.toggleAttribute('checked', page.checked);
        } else if (tag === 'textarea') {
            copy.textContent = page.value;
        } else if (tag === 'option') {
            copy.toggleAttribute('selected', page.selected);
        }
        if (page.localName === 'a') {
            copy.removeAttribute('href');
            copy.removeAttributeNS('http://www.w3.org/1999/xlink', 'href');
        }

        // The engine may answer generated content for elements that never show it.
        if (isSVG || withoutGeneratedContent.has(tag)) continue;
        for (const pseudo of ['::before', '::after']) {
            const pseudoStyle = getComputedStyle(page, pseudo);
            const content = pseudoStyle.getPropertyValue('content');
            if (content === '' || content === 'none' || content === 'normal' || content === '""') continue;
            const span = document.createElement('span');
            span.setAttribute('data-morvex-pseudo', pseudo);
            compactStyle(pseudoStyle, span, defaultsIn(page, htmlNamespace, 'span'));
            span.textContent = contentText(content);
            if (pseudo === '::before')
                copy.prepend(span);
            else
                copy.append(span);
        }
    }

    bodyCopy.setAttribute('data-morvex-design-root', '');
    documentCopy = document.documentElement.cloneNode(false);
    compactStyle(getComputedStyle(document.documentElement), documentCopy,
                 snapshot(blankWindow.getComputedStyle(blank.documentElement)));
    for (const name of documentCopy.getAttributeNames())
        if (/^on/i.test(name)) documentCopy.removeAttribute(name);
} finally {
    frame.remove();
}

// The text of generated content: its strings without their quotes.
function contentText(content) {
    const strings = [...content.matchAll(/"((?:[^"\\]|\\.)*)"/g) ];
    if (strings.length === 0) return content.replace(/^["']|["']$/g, '');
    return strings.map((match) => match[1].replace(/\\(.)/g, '$1')).join('');
}

// A selector list split at its top-level commas.
function splitSelectors(text) {
    const parts = [];
    let depth = 0;
    let quote = null;
    let start = 0;
    for (let index = 0; index < text.length; ++index) {
        const character = text[index];
        if (quote) {
            if (character === '\\')
                ++index;
            else if (character === quote)
                quote = null;
        } else if (character === '"' || character === '\'') {
            quote = character;
        } else if (character === '(' || character === '[') {
            ++depth;
        } else if (character === ')' || character === ']') {
            --depth;
        } else if (character === ',' && depth === 0) {
            parts.push(text.slice(start, index).trim());
            start = index + 1;
        }
    }
    parts.push(text.slice(start).trim());
    return parts.filter((part) => part);
}

function readableRules(sheet) {
    try {
        return sheet.cssRules;
    } catch {
        return null;
    }
}

// Every author rule of the page for the placeholder pseudo-element, with its
// selectors resolved out of nesting and the grouping rules around it; and
// the page's layer statements, which keep its layer order.
function collectPlaceholderRules() {
    const placeholderPseudo = /::(?:placeholder|-webkit-input-placeholder)(?![\w-])/i;
    const rules = [];
    const layerStatements = [];
    const seenSheets = new Set();
    const visit = (list, groups, parentSelectors) => {
        for (const rule of Array.from(list)) {
            if (typeof CSSImportRule !== 'undefined' && rule instanceof CSSImportRule) {
                if (!rule.styleSheet || seenSheets.has(rule.styleSheet)) continue;
                seenSheets.add(rule.styleSheet);
                const inner = readableRules(rule.styleSheet);
                if (!inner) continue;
                const around = [...groups ];
                if (rule.media && rule.media.mediaText) around.push('@media ' + rule.media.mediaText);
                if (typeof rule.layerName === 'string')
                    around.push(rule.layerName ? '@layer ' + rule.layerName : '@layer');
                visit(inner, around, parentSelectors);
            } else if (typeof CSSLayerStatementRule !== 'undefined' && rule instanceof
                                                                           CSSLayerStatementRule) {
                layerStatements.push(
                    groups.reduceRight((inner, group) => group + ' { ' + inner + ' }', rule.cssText));
            } else if (typeof CSSStyleRule !== 'undefined' && rule instanceof CSSStyleRule) {
                let selectors = splitSelectors(rule.selectorText);
                if (parentSelectors) {
                    const parent = ':is(' + parentSelectors.join(', ') + ')';
                    selectors =
                        selectors.map((selector) => selector.includes('&') ? selector.replaceAll('&', parent)
                                                                           : parent + ' ' + selector);
                }
                const matching = selectors.filter((selector) => placeholderPseudo.test(selector));
                if (matching.length > 0)
                    rules.push({groups, selectors : matching, declarations : rule.style.cssText});
                if (rule.cssRules && rule.cssRules.length > 0) visit(rule.cssRules, groups, selectors);
            } else if (rule.cssRules) {
                const prelude = rule.cssText.slice(0, rule.cssText.indexOf('{')).trim();
                visit(rule.cssRules, [...groups, prelude ], parentSelectors);
            }
        }
    };
    for (const sheet of Array.from(document.styleSheets)) {
        if (seenSheets.has(sheet)) continue;
        seenSheets.add(sheet);
        const list = readableRules(sheet);
        if (list) visit(list, [], null);
    }
    return {rules, layerStatements, pseudo : placeholderPseudo};
}

// The placeholder rules of one input or text area: the fallback (where the
// engine computes the placeholder's look), then the page's own rules that
// match the element, aimed at its marker attribute.
function placeholderRulesFor(element, style, index, withFallback) {
    const target = '[data-morvex-placeholder="' + index + '"]';
    const rules = [];
    if (withFallback) rules.push(placeholderFallback(target, element, style));
    for (const rule of placeholders.rules) {
        const forms = new Set();
        for (const selector of rule.selectors) {
            const form = selector.match(placeholders.pseudo)[0].toLowerCase();
            let subject = selector.replace(new RegExp(placeholders.pseudo.source, 'gi'), '').trim();
            if (subject === '' || /[>+~\s]$/.test(subject)) subject += '*';
            try {
                if (element.matches(subject)) forms.add(form);
            } catch {
            }
        }
        if (forms.size === 0) continue;
        const variables =
            new Set(Array.from(rule.declarations.matchAll(/var\(\s*(--[\w-]+)/g), (match) => match[1]));
        const resolved = [...variables ]
                             .map((name) => [name, style.getPropertyValue(name).trim()])
                             .filter(([, value ]) => value !== '')
                             .map(([ name, value ]) => name + ': ' + value + ';');
        const body = [...resolved, rule.declarations ].join(' ');
        for (const form of forms)
            rules.push(rule.groups.reduceRight((inner, group) => group + ' { ' + inner + ' }',
                                               target + form + ' { ' + body + ' }'));
    }
    return rules;
}

// The placeholder's computed look, in a layer below every page rule.
function placeholderFallback(target, element, style) {
    const placeholder = getComputedStyle(element, '::placeholder');
    const fill = style.getPropertyValue('-webkit-text-fill-color') === style.getPropertyValue('color')
                     ? 'currentColor'
                     : placeholder.getPropertyValue('-webkit-text-fill-color');
    const fallback =
        [ 'color', 'opacity', 'font-style', 'font-weight', 'font-size', 'line-height', 'font-family' ]
            .map((name) => name + ': ' + placeholder.getPropertyValue(name) + ';')
            .concat([
                '-webkit-text-fill-color: ' + fill + ';',
                '-webkit-text-stroke-width: ' + placeholder.getPropertyValue('-webkit-text-stroke-width') +
                    ';'
            ]);
    return '@layer morvex-placeholder-fallback { ' + target + '::placeholder { ' + fallback.join(' ') +
           ' } }';
}

// Font faces of the families the story uses (or naming none), with
// absolute addresses, each once.
const fontFaces = [];
{
    const seenSheets = new Set();
    const visit = (list, base) => {
        for (const rule of Array.from(list)) {
            if (typeof CSSImportRule !== 'undefined' && rule instanceof CSSImportRule) {
                const sheet = rule.styleSheet;
                if (!sheet || seenSheets.has(sheet)) continue;
                seenSheets.add(sheet);
                const inner = readableRules(sheet);
                if (inner) visit(inner, sheet.href || base);
            } else if (typeof CSSFontFaceRule !== 'undefined' && rule instanceof CSSFontFaceRule) {
                const families = unquotedFamilies(rule.style.getPropertyValue('font-family'));
                if (families.length > 0 && !families.some((family) => usedFamilies.has(family))) continue;
                const text = absoluteCSS(rule.cssText, base);
                if (!fontFaces.includes(text)) fontFaces.push(text);
            } else if (rule.cssRules) {
                visit(rule.cssRules, base);
            }
        }
    };
    for (const sheet of Array.from(document.styleSheets)) {
        seenSheets.add(sheet);
        const list = readableRules(sheet);
        if (list) visit(list, sheet.href || document.baseURI);
    }
}

// Each distinct inline style becomes one shared class.
const classes = new Map();
for (const element of [documentCopy, bodyCopy, ...bodyCopy.querySelectorAll('*')]) {
    const text = element.getAttribute('style');
    element.removeAttribute('style');
    if (!text) continue;
    if (!classes.has(text)) classes.set(text, 'morvex-capture-' + classes.size);
    element.classList.add(classes.get(text));
}
for (const [text, name] of classes)
    styleText.push('.' + name + ' { ' + text + ' }');

const head = document.createElement('head');
const charset = document.createElement('meta');
charset.setAttribute('charset', 'utf-8');
const viewport = document.createElement('meta');
viewport.setAttribute('name', 'viewport');
viewport.setAttribute('content', 'width=device-width,initial-scale=1');
// Style text is written out unescaped, so no text of the page may close its element.
const styleElementText = (rules) => rules.join('\n').replace(/<(\/style)/gi, '\\3c $1');
const captured = document.createElement('style');
captured.setAttribute('data-morvex-captured-styles', '');
captured.textContent = styleElementText(styleText);
const extra = document.createElement('style');
// The fallback layer comes first, below every layer of the page.
const layerOrder = placeholderRules.length > 0
                       ? [ '@layer morvex-placeholder-fallback;', ...placeholders.layerStatements ]
                       : [];
extra.textContent = styleElementText([...fontFaces, ...layerOrder, ...placeholderRules ]);
head.append(charset, viewport, captured, extra);
documentCopy.append(head, bodyCopy);

let html = '<!doctype html>' + documentCopy.outerHTML;

// Blob addresses die with the preview, so their content travels inline,
// within limits: what is larger stays a reference.
const kLargestFile = 16 * 1024 * 1024;
let budget = 64 * 1024 * 1024;
const blobAddresses = [...new Set(html.match(/blob:[^\s"'()<>\\&]+/g) || []) ];
for (const address of blobAddresses) {
    let inline = null;
    try {
        const blob = await (await fetch(address)).blob();
        if (blob.size <= Math.min(kLargestFile, budget)) {
            budget -= blob.size;
            inline = await new Promise((resolve) => {
                const reader = new FileReader();
                reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
                reader.onerror = () => resolve(null);
                reader.readAsDataURL(blob);
            });
        }
    } catch {
    }
    if (inline) html = html.split(address).join(inline);
}
return html;
