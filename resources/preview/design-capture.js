// The body of an async function run in a rendered story page; declare
// `captureStillPage` (an async function answering the page as still,
// script-free markup) before it. It answers the story as a standalone design
// for an HTML frame: the page editor's root and the authored styles are
// marked, Storybook's own chrome is left out, and every file the page loaded
// from its own server is named by its absolute address, for the application
// to link, so the frame still shows it once that server stops.
const storyRoot = document.getElementById('storybook-root') || document.getElementById('root');
const rendered = storyRoot && (storyRoot.childElementCount > 0 || storyRoot.textContent.trim() !== '');
if (!rendered || document.body.classList.contains('sb-show-errordisplay'))
    throw new Error('Wait for the story preview to finish loading.');

// Entrance animations show their final state.
for (const animation of document.getAnimations ? document.getAnimations() : []) {
    try {
        const end = animation.effect && animation.effect.getComputedTiming().endTime;
        if (Number.isFinite(end)) animation.finish();
    } catch {
    }
}

const design = new DOMParser().parseFromString(await captureStillPage(), 'text/html');

// What made the markup a paused still, and what Storybook shows around a story.
const leftOut = [
    'meta[http-equiv="Content-Security-Policy" i]', '[data-morvex-overlay]', '.sb-wrapper', '#storybook-docs',
    '.sb-preparing-story', '.sb-preparing-docs', '.sb-nopreview', '.sb-errordisplay'
];
for (const element of design.querySelectorAll(leftOut.join(',')))
    element.remove();
for (const style of design.querySelectorAll('style'))
    if (style.textContent.startsWith('*,*::before,*::after{animation:none!important;')) style.remove();

// The page's own rules, in their order, in the one style element the page editor edits.
const authored = design.createElement('style');
authored.setAttribute('data-morvex-authored-css', '');
authored.textContent = Array.from(design.querySelectorAll('style'), (style) => {
                           style.remove();
                           return style.textContent;
                       }).join('\n');
let head = design.head;
if (!head) {
    head = design.createElement('head');
    design.documentElement.prepend(head);
}
head.append(authored);
design.body.setAttribute('data-morvex-design-root', '');

// Files of the page's own server become absolute addresses, which the
// application links to the project's files or keeps in its asset store.
// Blobs die with the page, so their content travels inline, within limits:
// what is larger stays a reference.
const kLargestFile = 16 * 1024 * 1024;
let budget = 64 * 1024 * 1024;
const inlined = new Map();
const ownAddress = (address) => {
    try {
        const url = new URL(address, document.baseURI);
        return url.protocol === 'blob:' || url.origin === location.origin ? url : null;
    } catch {
        return null;
    }
};
const dataURL = async (address) => {
    if (inlined.has(address)) return inlined.get(address);
    let answer = null;
    try {
        const blob = await (await fetch(address)).blob();
        if (blob.size <= Math.min(kLargestFile, budget)) {
            budget -= blob.size;
            answer = await new Promise((resolve) => {
                const reader = new FileReader();
                reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
                reader.onerror = () => resolve(null);
                reader.readAsDataURL(blob);
            });
        }
    } catch {
    }
    inlined.set(address, answer);
    return answer;
};
const standalone = async (address) => {
    const url = ownAddress(address);
    if (!url) return null;
    return url.protocol === 'blob:' ? await dataURL(url.href) : url.href;
};
const standaloneCSS = async (css) => {
    const pattern = /url\(\s*(["']?)([^"')]+)\1\s*\)/gi;
    let result = '';
    let last = 0;
    for (const match of css.matchAll(pattern)) {
        result += css.slice(last, match.index);
        last = match.index + match[0].length;
        const address = await standalone(match[2]);
        result += address ? 'url("' + address + '")' : match[0];
    }
    return result + css.slice(last);
};
for (const element of design.querySelectorAll('[src],[href],[poster],[style]')) {
    for (const name of [ 'src', 'href', 'poster' ]) {
        const value = element.getAttribute(name);
        if (!value || value.startsWith('data:') || value.startsWith('#')) continue;
        const address = await standalone(value);
        if (address) element.setAttribute(name, address);
    }
    if (element.hasAttribute('style'))
        element.setAttribute('style', await standaloneCSS(element.getAttribute('style')));
}
authored.textContent = await standaloneCSS(authored.textContent);

return '<!doctype html>' + design.documentElement.outerHTML;
