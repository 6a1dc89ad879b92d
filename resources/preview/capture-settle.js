// The body of an async function: waits for web fonts and images to be ready
// (1.5 s at most, since a font or image may never settle), then for two
// animation frames (250 ms at most, since a page out of sight may not run them).
const within = (promise, milliseconds) =>
    Promise.race([ promise, new Promise((resolve) => setTimeout(resolve, milliseconds)) ]);
const decoded = Array.from(document.images, (image) => image.decode().catch(() => {}));
await within(Promise.all([ document.fonts.ready, ...decoded ]), 1500);
await within(new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))), 250);
return true;
