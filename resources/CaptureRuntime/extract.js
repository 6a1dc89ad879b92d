// The body of an async function run in a rendered story page. It answers, as
// JSON text, the story's markup as it stands now (typed values, checked
// states, current image sources, blob files inlined) and every rule of the
// page's style sheets in order, each style rule marked with whether it can
// apply to the captured markup. The pruning script builds the design from it.
const storyRoot = document.getElementById('storybook-root') || document.getElementById('root');
const rendered = storyRoot && (storyRoot.childElementCount > 0 || storyRoot.textContent.trim() !== '');
if (!rendered || document.body.classList.contains('sb-show-errordisplay'))
    throw new Error('Wait for the story preview to finish loading.');

if (document.fonts && document.fonts.ready)
    await Promise.race([ document.fonts.ready, new Promise((resolve) => setTimeout(resolve, 1000)) ]);
for (const animation of document.getAnimations ? document.getAnimations() : []) {
    try {
        const end = animation.effect && animation.effect.getComputedTiming().endTime;
        if (Number.isFinite(end)) animation.finish();
    } catch {
    }
}

const leftOut = [
    'script', 'style', 'link', 'iframe', 'object', 'embed', 'template', '[data-agentation]',
    '[data-agentation-root]', '#agentation-toolbar-root', '[data-morvex-overlay]', '.sb-wrapper',
    '#storybook-docs', '.sb-preparing-story', '.sb-preparing-docs', '.sb-nopreview', '.sb-errordisplay'
].join(',');

// The copy keeps the live state the markup alone does not hold.
const copy = document.body.cloneNode(true);
const originals = [ document.body, ...document.body.querySelectorAll('*') ];
const copies = [ copy, ...copy.querySelectorAll('*') ];
const kept = new Set();
const fontFamilies = new Set();
const animationNames = new Set();
for (let index = 0; index < originals.length; index++) {
    const original = originals[index];
    const element = copies[index];
    if (original.closest(leftOut)) continue;
    kept.add(original);
    const style = getComputedStyle(original);
    for (const family of style.fontFamily.split(','))
        fontFamilies.add(family.trim().replace(/^["']|["']$/g, '').toLowerCase());
    for (const name of style.animationName.split(','))
        if (name.trim() !== 'none') animationNames.add(name.trim());
    for (const attribute of Array.from(element.attributes))
        if (/^on/i.test(attribute.name) || attribute.name === 'srcset' || attribute.name === 'autofocus')
            element.removeAttribute(attribute.name);
    const tag = original.tagName.toLowerCase();
    if (tag === 'input') {
        if (original.type === 'checkbox' || original.type === 'radio')
            element.toggleAttribute('checked', original.checked);
        else if (original.type !== 'file' && original.type !== 'password')
            element.setAttribute('value', original.value);
    } else if (tag === 'textarea') {
        element.textContent = original.value;
    } else if (tag === 'select') {
        Array.from(original.options)
            .forEach((option, at) => element.options[at].toggleAttribute('selected', option.selected));
    } else if (tag === 'img' && original.currentSrc) {
        element.setAttribute('src', original.currentSrc);
    } else if (tag === 'a') {
        element.removeAttribute('href');
    }
}
for (const element of Array.from(copy.querySelectorAll(leftOut)))
    element.remove();

// Blob addresses die with the preview: their files travel inline.
const blobs = new Map();
const inline = async (address) => {
    if (!blobs.has(address)) {
        blobs.set(address, (async () => {
                      try {
                          const blob = await (await fetch(address)).blob();
                          return await new Promise((resolve) => {
                              const reader = new FileReader();
                              reader.onload = () => resolve(String(reader.result));
                              reader.onerror = () => resolve(address);
                              reader.readAsDataURL(blob);
                          });
                      } catch {
                          return address;
                      }
                  })());
    }
    return blobs.get(address);
};
for (const element of [copy, ...copy.querySelectorAll('*')]) {
    for (const name of ['src', 'href', 'poster']) {
        const value = element.getAttribute(name);
        if (value && value.startsWith('blob:')) element.setAttribute(name, await inline(value));
    }
}

// Stripped of states and pseudo-elements, a selector says which elements a
// rule may style; the captured markup shows one moment of them.
const dynamicParts =
    /::?(before|after|placeholder|selection|marker|first-line|first-letter|backdrop|file-selector-button|-webkit-[\w-]+|-moz-[\w-]+)|:(hover|focus-visible|focus-within|focus|active|visited|target|checked|disabled|enabled)\b/g;
const mayApply = (selector) => {
    const plain = selector.replace(dynamicParts, '');
    try {
        for (const element of document.querySelectorAll(plain.trim() === '' ? '*' : plain))
            if (kept.has(element) || element === document.documentElement) return true;
        return false;
    } catch {
        return true;
    }
};
const absolute = (css, base) => css.replace(/url\(\s*(['"]?)([^'")]+)\1\s*\)/g, (whole, quote, address) => {
    if (/^(data|blob):/i.test(address) || address.startsWith('#')) return whole;
    try {
        return 'url("' + new URL(address, base).href + '")';
    } catch {
        return whole;
    }
});
const prelude = (rule) => rule.cssText.slice(0, rule.cssText.indexOf('{')).trim();
const readRules = (list, base) => {
    const rules = [];
    for (const rule of Array.from(list)) {
        if (rule instanceof CSSStyleRule) {
            rules.push(
                {type : 'style', used : mayApply(rule.selectorText), css : absolute(rule.cssText, base)});
        } else if (rule instanceof CSSImportRule) {
            const sheet = rule.styleSheet;
            let inner = [];
            try {
                inner = sheet ? readRules(sheet.cssRules, sheet.href || base) : [];
            } catch {
                rules.push({type : 'other', css : absolute(rule.cssText, base)});
                continue;
            }
            const media = rule.media && rule.media.mediaText;
            rules.push(media ? {type : 'group', prelude : '@media ' + media, rules : inner}
                             : {type : 'group', rules : inner});
        } else if (rule instanceof CSSFontFaceRule) {
            const family =
                rule.style.getPropertyValue('font-family').trim().replace(/^["']|["']$/g, '').toLowerCase();
            rules.push({type : 'font-face', family, css : absolute(rule.cssText, base)});
        } else if (rule instanceof CSSKeyframesRule) {
            rules.push({type : 'keyframes', name : rule.name, css : rule.cssText});
        } else if (rule.cssRules && rule.cssText.includes('{')) {
            rules.push({type : 'group', prelude : prelude(rule), rules : readRules(rule.cssRules, base)});
        } else {
            rules.push({type : 'other', css : absolute(rule.cssText, base)});
        }
    }
    return rules;
};
const rules = [];
for (const sheet of Array.from(document.styleSheets)) {
    if (sheet.ownerNode && sheet.ownerNode.closest && sheet.ownerNode.closest('[data-morvex-overlay]'))
        continue;
    try {
        const inner = readRules(sheet.cssRules, sheet.href || document.baseURI);
        const media = sheet.media && sheet.media.mediaText;
        rules.push(media ? {type : 'group', prelude : '@media ' + media, rules : inner}
                         : {type : 'group', rules : inner});
    } catch {
        // A sheet of another origin keeps its rules to itself: it stays a link.
        if (sheet.href) rules.push({type : 'other', css : '@import url("' + sheet.href + '");'});
    }
}

const attributes = (element) =>
    Object.fromEntries(Array.from(element.attributes, (attribute) => [attribute.name, attribute.value]));
return JSON.stringify({
    version : 1,
    url : location.href,
    title : document.title,
    html : {attributes : attributes(document.documentElement)},
    body : {attributes : attributes(copy), html : copy.innerHTML},
    rules,
    fontFamilies : Array.from(fontFamilies),
    animationNames : Array.from(animationNames),
});
