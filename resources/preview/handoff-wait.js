// The body of an async function run before a loaded page is shown: its web
// fonts (at most a second) and two animation frames (at most 250 ms), so the
// first picture is the finished one.
const timeout = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
const fonts = document.fonts ? document.fonts.ready : Promise.resolve();
await Promise.race([ fonts, timeout(1000) ]);
const twoFrames = new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
await Promise.race([ twoFrames, timeout(250) ]);
return true;
