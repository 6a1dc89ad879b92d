// The body of an async function run in a rendered component page. It answers
// the page as one self-contained HTML document that runs no script, loads no
// frame or media, moves nothing by itself and reacts to no pointer: only the
// style rules that match the page and the font faces it uses are kept, every
// url(...) is made absolute, and the form state is written into the markup.
const timeout = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
if (document.fonts) await Promise.race([ document.fonts.ready.catch(() => undefined), timeout(1500) ]);

const navigationEntry = performance.getEntriesByType('navigation')[0];
const captureBase = (navigationEntry && navigationEntry.name) || document.baseURI;
// Resources the page did load; a relative reference is best resolved to one of them.
const loadedResources = performance.getEntriesByType('resource')
                            .filter((entry) => !entry.responseStatus || entry.responseStatus === 200);

const keptAsWritten = (value) => value === '' || value.startsWith('#') || /^data:/i.test(value);

const absoluteReference = (value, base) => {
    if (!/^[a-z][a-z0-9+.-]*:/i.test(value) && !value.startsWith('/')) {
        const ending = '/' + value.replace(/^\.\//, '');
        const loaded = loadedResources.find((entry) => entry.name.endsWith(ending));
        if (loaded) return loaded.name;
    }
    try {
        return new URL(value, base).href;
    } catch {
        return null;
    }
};

const absoluteCSS = (css, base) => css.replace(
    /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*?))\s*\)/gi, (whole, doubleQuoted, singleQuoted, bare) => {
        const value = (doubleQuoted ?? singleQuoted ?? bare ?? '').trim();
        if (keptAsWritten(value)) return whole;
        const resolved = absoluteReference(value, base);
        if (resolved === null) return whole;
        return 'url("' + resolved.replace(/["\\]/g, (character) => '\\' + character).replace(/\n/g, '%0A') +
               '")';
    });

const unquotedFamilies = (text) =>
    text.split(',').map((name) => name.trim().replace(/["']/g, '').toLowerCase()).filter((name) => name);

const usedFonts = new Set(unquotedFamilies(getComputedStyle(document.documentElement).fontFamily));
for (const element of document.querySelectorAll('*'))
    for (const family of unquotedFamilies(getComputedStyle(element).fontFamily))
        usedFonts.add(family);

const pseudoElements = /::?(before|after|first-letter|first-line|selection|placeholder|marker)\b/gi;
const matchesSomething = (selector) => {
    try {
        return document.querySelector(selector.replace(pseudoElements, '')) !== null;
    } catch {
        // A selector this document cannot evaluate may still matter.
        return true;
    }
};

const reducedSheets = new Set();
let reduceRules = null;
// The sheet's kept rules as text; null when its rules cannot be read.
const reduceSheet = (sheet) => {
    if (reducedSheets.has(sheet)) return '';
    reducedSheets.add(sheet);
    let rules;
    try {
        rules = sheet.cssRules;
    } catch {
        return null;
    }
    if (!rules) return null;
    return reduceRules(rules, sheet.href || captureBase);
};

reduceRules = (rules, base) => {
    const kept = [];
    for (const rule of Array.from(rules)) {
        if (typeof CSSImportRule !== 'undefined' && rule instanceof CSSImportRule) {
            const imported = rule.styleSheet ? reduceSheet(rule.styleSheet) : null;
            if (imported === null) {
                kept.push(absoluteCSS(rule.cssText, base));
            } else if (imported) {
                const media = rule.media && rule.media.mediaText;
                kept.push(media ? '@media ' + media + '{\n' + imported + '\n}' : imported);
            }
            continue;
        }
        if (typeof CSSFontFaceRule !== 'undefined' && rule instanceof CSSFontFaceRule) {
            const families = unquotedFamilies(rule.style.getPropertyValue('font-family'));
            if (!families.some((family) => usedFonts.has(family))) continue;
            kept.push(absoluteCSS(rule.cssText, base));
            continue;
        }
        if (typeof CSSKeyframesRule !== 'undefined' && rule instanceof CSSKeyframesRule) continue;
        if ('selectorText' in rule) {
            if (matchesSomething(rule.selectorText)) kept.push(absoluteCSS(rule.cssText, base));
            continue;
        }
        if (rule.cssRules) {
            const inner = reduceRules(rule.cssRules, base);
            if (inner)
                kept.push(rule.cssText.slice(0, rule.cssText.indexOf('{')).trim() + '{\n' + inner + '\n}');
            continue;
        }
        kept.push(absoluteCSS(rule.cssText, base));
    }
    return kept.join('\n');
};

const outsideOverlays =
    '[data-agentation],[data-agentation-root],#agentation-toolbar-root,[data-morvex-overlay]';
const leftOutTags = new Set([ 'SCRIPT', 'NOSCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'AUDIO', 'VIDEO' ]);

const clone = document.documentElement.cloneNode(true);
const pageElements = [ document.documentElement, ...document.documentElement.querySelectorAll('*') ];
const cloneElements = [ clone, ...clone.querySelectorAll('*') ];
const leftOut = new Set();

for (let index = 0; index < pageElements.length && index < cloneElements.length; ++index) {
    const page = pageElements[index];
    const copy = cloneElements[index];
    if (copy.parentElement && leftOut.has(copy.parentElement)) {
        leftOut.add(copy);
        continue;
    }
    // Elements of embedded SVG have lower-case tag names.
    const tag = page.tagName.toUpperCase();
    if (leftOutTags.has(tag) || page.closest(outsideOverlays)) {
        leftOut.add(copy);
        copy.remove();
        continue;
    }
    for (const name of copy.getAttributeNames())
        if (/^on/i.test(name) || name === 'autofocus' || name === 'srcdoc') copy.removeAttribute(name);

    switch (tag) {
    case 'LINK':
        if (page.relList && page.relList.contains('stylesheet')) {
            const reduced = page.sheet ? reduceSheet(page.sheet) : null;
            if (reduced === null) {
                copy.setAttribute('href', page.href);
            } else {
                const style = document.createElement('style');
                style.textContent = reduced;
                copy.replaceWith(style);
            }
        } else {
            leftOut.add(copy);
            copy.remove();
        }
        break;
    case 'STYLE': {
        const reduced = page.sheet ? reduceSheet(page.sheet) : null;
        if (reduced !== null) copy.textContent = reduced;
        break;
    }
    case 'META':
        // A refresh would navigate away from the still page.
        if (page.httpEquiv && page.httpEquiv.toLowerCase() === 'refresh') copy.remove();
        break;
    case 'IMG':
        if (page.currentSrc || page.src) copy.setAttribute('src', page.currentSrc || page.src);
        copy.removeAttribute('srcset');
        break;
    case 'INPUT':
        if (page.type !== 'file') copy.setAttribute('value', page.value);
        copy.toggleAttribute('checked', page.checked);
        break;
    case 'TEXTAREA':
        copy.textContent = page.value;
        break;
    case 'OPTION':
        copy.toggleAttribute('selected', page.selected);
        break;
    case 'A':
        copy.removeAttribute('href');
        copy.removeAttribute('xlink:href');
        break;
    }
    if (copy.hasAttribute('style'))
        copy.setAttribute('style', absoluteCSS(copy.getAttribute('style'), page.baseURI));
}

let head = clone.querySelector('head');
if (!head) {
    head = document.createElement('head');
    clone.prepend(head);
}
// Nothing of the page may run, fetch or navigate, whatever its markup says.
const policy = document.createElement('meta');
policy.setAttribute('http-equiv', 'Content-Security-Policy');
policy.setAttribute('content', "script-src 'none'; object-src 'none'; frame-src 'none'; worker-src 'none'; " +
                                   "connect-src 'none'; media-src 'none'; form-action 'none'");
head.prepend(policy);

const motion = document.createElement('style');
motion.textContent = '*,*::before,*::after{animation:none!important;transition:none!important;' +
                     'caret-color:transparent!important}' +
                     '[data-morvex-editing],[data-morvex-editing] *{caret-color:auto!important}';
head.append(motion);

const shield = document.createElement('div');
shield.setAttribute('data-morvex-overlay', 'paused-input');
// The same shield as a paused live page's: it takes every pointer event, so
// hover styles and native cursors do not react.
shield.setAttribute('style',
                    'all:initial!important;position:fixed!important;inset:0!important;' +
                        'display:block!important;z-index:2147483647!important;cursor:default!important;' +
                        'pointer-events:auto!important;user-select:none!important;');
clone.append(shield);

return '<!doctype html>' + clone.outerHTML;
