// The body of an async function that measures the rendered story `storyID`
// (declared before this text) in its Storybook preview page, so that a new
// artboard can take the story's own size. Answers null while the story is not
// rendered or shows nothing to measure; the caller then asks again later.
const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
const atMost = (promise, milliseconds) => Promise.race([ promise, sleep(milliseconds) ]);

// Storybook's own viewport ids, for stories that name one without its size.
const builtInViewports = new Map([
    [ 'mobile1', {width : 320, height : 568} ],
    [ 'mobile2', {width : 414, height : 896} ],
    [ 'tablet', {width : 834, height : 1112} ],
    [ 'desktop', {width : 1024, height : 1280} ],
]);

const storyRoot = () => document.getElementById('storybook-root') || document.getElementById('root');
const renderedStory = () => {
    const story = window.__STORYBOOK_PREVIEW__?.currentRender?.story;
    const root = storyRoot();
    if (!story || story.id !== storyID || !root || root.children.length === 0) return null;
    if (document.body.classList.contains('sb-show-errordisplay')) return null;
    return {story, root};
};

let rendered = renderedStory();
for (let attempt = 1; attempt < 80 && !rendered; attempt++) {
    await sleep(100);
    rendered = renderedStory();
}
if (!rendered) return null;
const {story, root} = rendered;

await atMost(document.fonts ? document.fonts.ready : Promise.resolve(), 1000);
const images = [...root.querySelectorAll('img') ]
                   .filter((image) => !image.complete)
                   .map((image) => new Promise((resolve) => {
                            image.addEventListener('load', resolve, {once : true});
                            image.addEventListener('error', resolve, {once : true});
                        }));
await atMost(Promise.all(images), 1000);

const parameters = window.__MORVEX_LOCAL_COMPONENT__?.parameters ?? story.parameters ?? {};

// A number, or digits with an optional decimal part and "px"; a percentage or
// any other unit says nothing about pixels.
const sizeValue = (value) => {
    if (typeof value === 'number') return Number.isFinite(value) ? value : null;
    if (typeof value !== 'string') return null;
    const match = /^(\d+(?:\.\d+)?)(?:px)?$/.exec(value);
    return match ? Number(match[1]) : null;
};

const viewportSize = () => {
    const store = window.__STORYBOOK_PREVIEW__?.storyStore;
    const globals = store?.globals ?? store?.userGlobals;
    const current =
        (typeof globals?.get === 'function' ? globals.get() : undefined) ?? globals?.initialGlobals;
    const viewport = story.globals?.viewport ?? current?.viewport ?? parameters.viewport?.defaultViewport;
    const id = typeof viewport === 'string' ? viewport : viewport?.value;
    if (typeof id !== 'string') return {width : null, height : null};
    const entries = parameters.viewport?.options ?? parameters.viewport?.viewports ?? {};
    const styles = Object.hasOwn(entries, id) ? entries[id]?.styles : undefined;
    const builtIn = builtInViewports.get(id);
    const width = sizeValue(styles?.width) ?? builtIn?.width ?? null;
    const height = sizeValue(styles?.height) ?? builtIn?.height ?? null;
    return viewport?.isRotated === true ? {width : height, height : width} : {width, height};
};

// Overlays of our own and of Storybook's error display are not the story.
const isExcluded =
    (element) => ['SCRIPT', 'STYLE', 'LINK'].includes(element.tagName) ||
                 element.closest('[data-agentation],[data-morvex-overlay],.sb-errordisplay') !== null;
const hasArea = (box) => box.width !== 0 && box.height !== 0;
const borderOrPadding = [
    'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'paddingTop',
    'paddingRight', 'paddingBottom', 'paddingLeft'
];
const hasOwnText = (element) => [...element.childNodes].some((node) => node.nodeType === 3 &&
                                                                       node.textContent.trim() !== '');
// A box that only holds other boxes adds nothing anyone sees.
const isTransparentWrapper = (element, style) =>
    style.backgroundColor === 'rgba(0, 0, 0, 0)' && style.backgroundImage === 'none' &&
    borderOrPadding.every((name) => !(parseFloat(style[name]) > 0)) && element.children.length > 0 &&
    !hasOwnText(element);

const centred = parameters.layout === 'centered' || document.body.classList.contains('sb-main-centered');
const measure = () => {
    const boxes = [];
    for (const element of root.querySelectorAll('*')) {
        if (isExcluded(element)) continue;
        const style = getComputedStyle(element);
        if (style.display === 'none' || style.visibility === 'hidden' || style.opacity === '0' ||
            style.position === 'fixed')
            continue;
        const box = element.getBoundingClientRect();
        if (!hasArea(box) || isTransparentWrapper(element, style)) continue;
        boxes.push(box);
    }
    // Menus and dialogs often live outside the root, portalled to the body.
    for (const element of document.querySelectorAll('[role="dialog"],[role="alertdialog"],[role="menu"]')) {
        if (isExcluded(element)) continue;
        const style = getComputedStyle(element);
        if (style.display === 'none' || style.visibility === 'hidden') continue;
        const box = element.getBoundingClientRect();
        if (hasArea(box)) boxes.push(box);
    }
    if (boxes.length === 0) return null;
    const left = Math.min(...boxes.map((box) => box.left));
    const top = Math.min(...boxes.map((box) => box.top));
    const right = Math.max(...boxes.map((box) => box.right));
    const bottom = Math.max(...boxes.map((box) => box.bottom));
    return {
        width : right - (centred ? left : Math.min(0, left)),
        height : bottom - (centred ? top : Math.min(0, top)),
    };
};

// Layout settles over a few frames (fonts, lazy content): three readings in
// a row that agree within a pixel count as the story's size.
let previous = null;
let measurement = null;
let stableReadings = 0;
for (let reading = 0; reading < 20 && stableReadings < 3; reading++) {
    if (reading > 0) await sleep(100);
    measurement = measure();
    const agrees = measurement && previous && Math.abs(measurement.width - previous.width) < 1 &&
                   Math.abs(measurement.height - previous.height) < 1;
    stableReadings = agrees ? stableReadings + 1 : 0;
    previous = measurement;
}
if (!measurement) return null;

const artboard = parameters.morvex?.artboard;
const viewportBox = viewportSize();
return {
    width : measurement.width,
    height : measurement.height,
    preferredWidth : sizeValue(artboard?.width) ?? viewportBox.width,
    preferredHeight : sizeValue(artboard?.height) ?? viewportBox.height,
    fullscreen : parameters.layout === 'fullscreen',
    fluidWidth : Math.abs(window.innerWidth - measurement.width) <= 48,
    fluidHeight : Math.abs(window.innerHeight - measurement.height) <= 32,
};
