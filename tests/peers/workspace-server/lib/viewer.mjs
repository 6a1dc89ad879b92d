// The read-only web page of a published canvas: every frame's frozen markup
// in a sandboxed frame at its place on the canvas, page by page. Nothing of
// the page runs scripts, and it loads nothing from elsewhere.
import { randomBytes } from 'node:crypto'

// Frames may show only what they carry inline.
export const VIEWER_POLICY = [
  "default-src 'none'",
  "style-src 'unsafe-inline' data:",
  'img-src data:',
  'font-src data:',
  'media-src data:',
  "frame-src 'self'"
].join('; ')

export function escapeHtml (text) {
  return String(text).replace(/[&<>"']/g, c => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c])
}

// The frames of one page placed relative to the page's top-left frame. A
// published frame's y points up: its top edge is at -(y) - height.
function pageSection (title, frames) {
  const tops = frames.map(f => -f.y - f.height)
  const left = Math.min(...frames.map(f => f.x))
  const top = Math.min(...tops)
  const width = Math.max(...frames.map(f => f.x + f.width)) - left
  const height = Math.max(...frames.map((f, i) => tops[i] + f.height)) - top
  const items = frames.map((frame, i) => [
    `<figure class="frame" style="left:${frame.x - left}px;top:${tops[i] - top}px;width:${frame.width}px">`,
    `<figcaption>${escapeHtml(frame.title)}</figcaption>`,
    `<iframe sandbox="" title="${escapeHtml(frame.title)}" data-frame-id="${escapeHtml(frame.id)}"`,
    ` style="width:${frame.width}px;height:${frame.height}px" srcdoc="${escapeHtml(frame.html)}"></iframe>`,
    '</figure>'
  ].join(''))
  return `<section><h2>${escapeHtml(title)}</h2><div class="page" style="width:${width}px;height:${height + 24}px">${items.join('')}</div></section>`
}

export function viewerPage (share) {
  const pages = new Map()
  for (const frame of share.frames) {
    if (!pages.has(frame.pageID)) pages.set(frame.pageID, { title: frame.pageTitle, frames: [] })
    pages.get(frame.pageID).frames.push(frame)
  }
  const sections = [...pages.values()].map(page => pageSection(page.title, page.frames))
  return [
    '<!doctype html><html><head><meta charset="utf-8">',
    `<title>${escapeHtml(share.title)}</title>`,
    '<style>body{font-family:sans-serif;background:#202020;color:#eee;margin:24px}',
    '.page{position:relative}.frame{position:absolute;margin:0}',
    'figcaption{font-size:12px;height:20px}iframe{border:0;background:#fff;display:block}</style>',
    `</head><body><h1>${escapeHtml(share.title)}</h1>${sections.join('')}</body></html>`
  ].join('')
}

// A short link's path: "/s/" and 22 URL-safe characters.
export function shortLinkID () {
  return randomBytes(16).toString('base64url').slice(0, 22)
}
