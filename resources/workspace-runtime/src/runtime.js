// The collaboration runtime: how a Morvex document is laid out in a Yjs document, and the
// call protocol the desktop app speaks to it (one JSON request in, one JSON reply out).
//
// This module does not import Yjs itself: every user hands in its own copy, so the app's
// bundle, the workspace server and Node test peers each keep one Yjs instance while sharing
// exactly the same mapping. `createRuntime(Y)` gives one runtime over one Y.Doc.

// ---------------------------------------------------------------- base64
// Our own codec: lib0's uses btoa/Buffer, neither of which exists in a bare script context.
const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
const B64REV = new Int16Array(128).fill(-1)
const B64CODES = new Uint8Array(64)
for (let i = 0; i < 64; i++) {
  B64REV[B64.charCodeAt(i)] = i
  B64CODES[i] = B64.charCodeAt(i)
}

export function toBase64 (bytes) {
  const n = bytes.length
  const out = new Uint8Array(Math.ceil(n / 3) * 4)
  let o = 0
  let i = 0
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]
    out[o++] = B64CODES[v >> 18]
    out[o++] = B64CODES[(v >> 12) & 63]
    out[o++] = B64CODES[(v >> 6) & 63]
    out[o++] = B64CODES[v & 63]
  }
  if (i < n) {
    const v = (bytes[i] << 16) | ((i + 1 < n ? bytes[i + 1] : 0) << 8)
    out[o++] = B64CODES[v >> 18]
    out[o++] = B64CODES[(v >> 12) & 63]
    out[o++] = i + 1 < n ? B64CODES[(v >> 6) & 63] : 61
    out[o++] = 61
  }
  // fromCharCode.apply has an argument limit; build the text in slices.
  const parts = []
  for (let k = 0; k < out.length; k += 16384) parts.push(String.fromCharCode.apply(null, out.subarray(k, k + 16384)))
  return parts.join('')
}

function b64digit (text, i) {
  const c = text.charCodeAt(i)
  const v = c < 128 ? B64REV[c] : -1
  if (v < 0) throw new Error('invalid base64 character')
  return v
}

export function fromBase64 (text) {
  if (typeof text !== 'string') throw new Error('expected base64 text')
  const len = text.length
  if (len % 4 !== 0) throw new Error('invalid base64 length')
  let pad = 0
  if (len > 0 && text.charCodeAt(len - 1) === 61) pad++
  if (len > 1 && text.charCodeAt(len - 2) === 61) pad++
  const out = new Uint8Array((len / 4) * 3 - pad)
  let o = 0
  for (let i = 0; i < len; i += 4) {
    const a = b64digit(text, i)
    const b = b64digit(text, i + 1)
    const c = i + 2 < len - pad ? b64digit(text, i + 2) : 0
    const d = i + 3 < len - pad ? b64digit(text, i + 3) : 0
    const v = (a << 18) | (b << 12) | (c << 6) | d
    out[o++] = v >> 16
    if (o < out.length) out[o++] = (v >> 8) & 255
    if (o < out.length) out[o++] = v & 255
  }
  return out
}

// ---------------------------------------------------------------- JSON helpers
const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)
const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k)

export function deepEqual (a, b) {
  if (a === b) return true
  if (typeof a !== typeof b || a === null || b === null || typeof a !== 'object') return false
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false
    for (let i = 0; i < a.length; i++) if (!deepEqual(a[i], b[i])) return false
    return true
  }
  if (Array.isArray(b)) return false
  const ka = Object.keys(a)
  if (ka.length !== Object.keys(b).length) return false
  for (const k of ka) if (!hasOwn(b, k) || !deepEqual(a[k], b[k])) return false
  return true
}

// Sorted-key compact JSON, the form in which the app compares documents.
export function canonical (v) {
  if (Array.isArray(v)) return '[' + v.map(canonical).join(',') + ']'
  if (isObject(v)) return '{' + Object.keys(v).sort().map(k => JSON.stringify(k) + ':' + canonical(v[k])).join(',') + '}'
  return JSON.stringify(v)
}

// ---------------------------------------------------------------- layout
// Scalar document fields (and "workspace") live in the root map "meta"; "globals" and
// "frameAssets" are root maps. "items", "pages" and "comments" are keyed lists: a root map
// from id to a map of the element's fields, plus a root array "<name>Order" of ids, so that
// concurrent edits of different elements, and of different fields of one element, all
// survive. A comment's "replies" is a nested keyed list (a map {byId, order}). Every other
// object is a map with last-writer-wins per key; arrays and scalars are single values.
const ROOT_LISTS = ['items', 'pages', 'comments']
const ROOT_MAPS = ['globals', 'frameAssets']
const NESTED_LISTS = { comments: ['replies'] }
// A document always reads back with an id: without one, a reader would invent a new id
// on every read and two reads of the same state would never compare equal.
const NIL_UUID = '00000000-0000-0000-0000-000000000000'
// Undo history keeps deleted content alive; the app's own undo keeps as many steps.
const UNDO_LIMIT = 200

export const LOCAL_ORIGIN = 'morvex-local'
export const REMOTE_ORIGIN = 'morvex-remote'

const mappings = new WeakMap()

// The mapping over one Yjs module: readers, writers and the Runtime class.
export function workspaceMapping (Y) {
  let mapping = mappings.get(Y)
  if (!mapping) {
    mapping = makeMapping(Y)
    mappings.set(Y, mapping)
  }
  return mapping
}

// One runtime (one Y.Doc) speaking the call protocol; see Runtime below.
export function createRuntime (Y) {
  return new (workspaceMapping(Y).Runtime)()
}

// The document a Y.Doc describes, as a plain object with sorted keys.
export function readWorkspaceDocument (Y, ydoc) {
  return workspaceMapping(Y).readDocument(ydoc)
}

function makeMapping (Y) {
  function roots (ydoc) {
    const r = { meta: ydoc.getMap('meta') }
    for (const m of ROOT_MAPS) r[m] = ydoc.getMap(m)
    for (const l of ROOT_LISTS) r[l] = { byId: ydoc.getMap(l), order: ydoc.getArray(l + 'Order') }
    return r
  }

  // ------------------------------------------------------------ reading
  function readValue (v) {
    if (v instanceof Y.Map) {
      const o = {}
      for (const k of Array.from(v.keys()).sort()) o[k] = readValue(v.get(k))
      return o
    }
    if (v instanceof Y.Array) return v.toArray().map(readValue)
    return v
  }

  // The order array may hold duplicates (two peers moving one element at once) and ids of
  // removed elements; the first occurrence wins. Elements missing from the order still show.
  function orderedIds (list) {
    const seen = new Set()
    const ids = []
    for (const id of list.order.toArray()) {
      if (typeof id === 'string' && !seen.has(id) && list.byId.has(id)) {
        seen.add(id)
        ids.push(id)
      }
    }
    const rest = []
    for (const id of list.byId.keys()) if (!seen.has(id)) rest.push(id)
    rest.sort()
    return ids.concat(rest)
  }

  function nestedList (v) {
    return v instanceof Y.Map && v.get('byId') instanceof Y.Map && v.get('order') instanceof Y.Array
      ? { byId: v.get('byId'), order: v.get('order') }
      : null
  }

  function readList (list, nested) {
    return orderedIds(list).map(id => readElement(list.byId.get(id), nested))
  }

  function readElement (ymap, nested) {
    const o = {}
    if (!(ymap instanceof Y.Map)) return o
    for (const k of Array.from(ymap.keys()).sort()) {
      const v = ymap.get(k)
      const inner = nested && nested.includes(k) ? nestedList(v) : null
      o[k] = inner ? readList(inner, null) : readValue(v)
    }
    return o
  }

  function readMeta (meta, into) {
    for (const k of meta.keys()) into[k] = readValue(meta.get(k))
    if (!('formatVersion' in into)) into.formatVersion = 1
    if (!('id' in into)) into.id = NIL_UUID
    if (!('title' in into)) into.title = ''
    return into
  }

  function readDocument (ydoc) {
    const r = roots(ydoc)
    const doc = readMeta(r.meta, {})
    for (const m of ROOT_MAPS) doc[m] = readValue(r[m])
    for (const l of ROOT_LISTS) doc[l] = readList(r[l], NESTED_LISTS[l])
    const sorted = {}
    for (const k of Object.keys(doc).sort()) sorted[k] = doc[k]
    return sorted
  }

  // ------------------------------------------------------------ writing
  // patchX(target, before, after) writes the difference before -> after onto the Y
  // structure; values equal in before and after are never written, so concurrent edits
  // of other keys survive. An edit is a patch from the current content.
  function toY (v, nested, key) {
    if (nested && nested.includes(key) && Array.isArray(v)) return newList(v, null)
    if (isObject(v)) {
      const m = new Y.Map()
      for (const k of Object.keys(v)) m.set(k, toY(v[k], null, k))
      return m
    }
    return v
  }

  function newList (arr, nested) {
    const m = new Y.Map()
    const byId = new Y.Map()
    const order = new Y.Array()
    const ids = []
    for (const el of uniqueById(arr)) {
      byId.set(el.id, elementToY(el, nested))
      ids.push(el.id)
    }
    order.push(ids)
    m.set('byId', byId)
    m.set('order', order)
    return m
  }

  function elementToY (el, nested) {
    const m = new Y.Map()
    for (const k of Object.keys(el)) m.set(k, toY(el[k], nested, k))
    return m
  }

  function uniqueById (arr) {
    if (arr !== undefined && arr !== null && !Array.isArray(arr)) throw new Error('a list field is not an array')
    const seen = new Set()
    const out = []
    for (const el of arr || []) {
      if (!isObject(el) || typeof el.id !== 'string') throw new Error('list element without a text "id"')
      if (!seen.has(el.id)) {
        seen.add(el.id)
        out.push(el)
      }
    }
    return out
  }

  function patchMap (ymap, before, after, nested, ctx) {
    before = before || {}
    after = after || {}
    const keys = new Set([...Object.keys(before), ...Object.keys(after)])
    for (const k of keys) {
      const hb = hasOwn(before, k)
      const ha = hasOwn(after, k)
      if (hb && ha && deepEqual(before[k], after[k])) continue
      if (!ha) {
        if (ymap.has(k)) {
          ymap.delete(k)
          ctx.n++
        }
        continue
      }
      const av = after[k]
      const cur = ymap.get(k)
      const isList = !!(nested && nested.includes(k))
      const inner = isList ? nestedList(cur) : null
      if (inner && Array.isArray(av)) {
        patchList(inner, hb && Array.isArray(before[k]) ? before[k] : readList(inner, null), av, null, ctx)
      } else if (!isList && isObject(av) && cur instanceof Y.Map) {
        patchMap(cur, hb && isObject(before[k]) ? before[k] : readValue(cur), av, null, ctx)
      } else if (ymap.has(k) && !(cur instanceof Y.AbstractType) && !isObject(av) && !isList && deepEqual(cur, av)) {
        // already holds that value
      } else {
        ymap.set(k, toY(av, nested, k))
        ctx.n++
      }
    }
  }

  // The ids of afterIds that keep their relative order of beforeIds (a longest increasing
  // subsequence): only the others are moved, so a reorder rewrites as little as possible.
  function stableIds (beforeIds, afterIds) {
    const pos = new Map()
    beforeIds.forEach((id, i) => pos.set(id, i))
    const seq = afterIds.filter(id => pos.has(id))
    const tails = []
    const tailIndex = []
    const prev = new Array(seq.length)
    for (let i = 0; i < seq.length; i++) {
      const p = pos.get(seq[i])
      let lo = 0
      let hi = tails.length
      while (lo < hi) {
        const mid = (lo + hi) >> 1
        if (tails[mid] < p) lo = mid + 1
        else hi = mid
      }
      tails[lo] = p
      tailIndex[lo] = i
      prev[i] = lo > 0 ? tailIndex[lo - 1] : -1
    }
    const stable = new Set()
    for (let i = tails.length ? tailIndex[tails.length - 1] : -1; i >= 0; i = prev[i]) stable.add(seq[i])
    return stable
  }

  function patchList (list, beforeArr, afterArr, nested, ctx) {
    const before = uniqueById(beforeArr)
    const after = uniqueById(afterArr)
    const beforeById = new Map(before.map(e => [e.id, e]))
    const afterById = new Map(after.map(e => [e.id, e]))
    for (const e of before) {
      if (!afterById.has(e.id) && list.byId.has(e.id)) {
        list.byId.delete(e.id)
        ctx.n++
      }
    }
    for (const e of after) {
      const cur = list.byId.get(e.id)
      if (!beforeById.has(e.id)) {
        if (cur instanceof Y.Map) patchMap(cur, readElement(cur, nested), e, nested, ctx)
        else {
          list.byId.set(e.id, elementToY(e, nested))
          ctx.n++
        }
      } else if (cur instanceof Y.Map && !deepEqual(beforeById.get(e.id), e)) {
        patchMap(cur, beforeById.get(e.id), e, nested, ctx)
      }
      // In before and after but gone from the CRDT: removed concurrently; the removal wins.
    }

    // The order: first drop duplicates and ids whose element is gone.
    const arr = list.order.toArray()
    const present = new Set()
    const drop = []
    for (let i = 0; i < arr.length; i++) {
      const id = arr[i]
      if (typeof id !== 'string' || present.has(id) || !list.byId.has(id)) drop.push(i)
      else present.add(id)
    }
    for (let i = drop.length - 1; i >= 0; i--) {
      list.order.delete(drop[i], 1)
      ctx.n++
    }
    const beforeIds = before.map(e => e.id)
    const afterIds = after.map(e => e.id)
    let current = drop.length ? list.order.toArray() : arr
    if (deepEqual(beforeIds, afterIds) && afterIds.every(id => present.has(id) || !list.byId.has(id))) return
    const stable = stableIds(beforeIds, afterIds)
    const fixed = id => stable.has(id) && present.has(id)
    let j = 0
    while (j < afterIds.length) {
      if (fixed(afterIds[j]) || !list.byId.has(afterIds[j])) {
        j++
        continue
      }
      // A run of ids placed together, right after the nearest preceding present id.
      const run = []
      let k = j
      while (k < afterIds.length && !fixed(afterIds[k])) {
        if (list.byId.has(afterIds[k])) run.push(afterIds[k])
        k++
      }
      let anchorId = null
      for (let p = j - 1; p >= 0; p--) {
        if (present.has(afterIds[p])) {
          anchorId = afterIds[p]
          break
        }
      }
      const anchorAt = anchorId === null ? -1 : current.indexOf(anchorId)
      let inPlace = true
      for (let r = 0; r < run.length; r++) {
        if (current[anchorAt + 1 + r] !== run[r]) {
          inPlace = false
          break
        }
      }
      if (!inPlace) {
        const moved = run
          .filter(id => present.has(id))
          .map(id => current.indexOf(id))
          .sort((a, b) => b - a)
        for (const at of moved) {
          list.order.delete(at, 1)
          current.splice(at, 1)
          ctx.n++
        }
        const at = anchorId === null ? 0 : current.indexOf(anchorId) + 1
        list.order.insert(at, run)
        current = current.slice(0, at).concat(run, current.slice(at))
        ctx.n++
        for (const id of run) present.add(id)
      }
      j = k
    }
  }

  function metaOf (d) {
    const o = {}
    for (const k of Object.keys(d || {})) if (!ROOT_LISTS.includes(k) && !ROOT_MAPS.includes(k)) o[k] = d[k]
    return o
  }

  function patchDocument (ydoc, before, after, ctx) {
    const r = roots(ydoc)
    patchMap(r.meta, metaOf(before), metaOf(after), null, ctx)
    for (const m of ROOT_MAPS) patchMap(r[m], (before || {})[m] || {}, (after || {})[m] || {}, null, ctx)
    for (const l of ROOT_LISTS) patchList(r[l], (before || {})[l] || [], (after || {})[l] || [], NESTED_LISTS[l], ctx)
  }

  // ------------------------------------------------------------ cached reading
  // Every reply carries the whole document. Each list element is read once and kept with
  // its JSON text; a transaction that touches an element drops only that element's entry.
  class ListMirror {
    constructor (list, nested) {
      this.list = list
      this.nested = nested
      this.cache = new Map()
      this.ids = null
      list.byId.observeDeep(events => {
        for (const e of events) {
          if (e.target === list.byId) {
            for (const k of e.keysChanged) this.cache.delete(k)
            this.ids = null
          } else {
            this.cache.delete(e.path[0])
          }
        }
      })
      list.order.observe(() => {
        this.ids = null
      })
    }

    idList () {
      return this.ids || (this.ids = orderedIds(this.list))
    }

    entry (id) {
      let c = this.cache.get(id)
      if (!c) {
        const obj = readElement(this.list.byId.get(id), this.nested)
        c = { obj, text: JSON.stringify(obj) }
        this.cache.set(id, c)
      }
      return c
    }

    objects () {
      return this.idList().map(id => this.entry(id).obj)
    }

    text () {
      return '[' + this.idList().map(id => this.entry(id).text).join(',') + ']'
    }
  }

  // ------------------------------------------------------------ the runtime
  // Encodings: state = base64 of a Yjs V1 update holding everything; vector = base64 of a
  // Yjs state vector; update = base64 of a V1 update. An empty vector text stands for a
  // holder of nothing, so "edit" with it returns the whole state as its update.
  class Runtime {
    constructor () {
      this.undoManager = null
      this.reset()
    }

    get doc () {
      return this.ydoc
    }

    reset () {
      if (this.undoManager) this.undoManager.destroy()
      this.ydoc = new Y.Doc()
      const r = (this.roots = roots(this.ydoc))
      const scope = [r.meta, ...ROOT_MAPS.map(m => r[m]), ...ROOT_LISTS.flatMap(l => [r[l].byId, r[l].order])]
      // Only local writes are undoable, and each write is one step of its own.
      this.undoManager = new Y.UndoManager(scope, { trackedOrigins: new Set([LOCAL_ORIGIN]), captureTimeout: 0 })
      this.undoManager.on('stack-item-added', () => {
        const stack = this.undoManager.undoStack
        if (stack.length > UNDO_LIMIT) stack.splice(0, stack.length - UNDO_LIMIT)
      })
      this.mirrors = {}
      for (const l of ROOT_LISTS) this.mirrors[l] = new ListMirror(r[l], NESTED_LISTS[l])
      this.cache = null
      this.version = 0
      this.ydoc.on('update', () => {
        this.cache = null
        this.version++
      })
    }

    // The current document as an object built from the cached parts; never mutated.
    current () {
      const r = this.roots
      const doc = readMeta(r.meta, {})
      for (const m of ROOT_MAPS) doc[m] = readValue(r[m])
      for (const l of ROOT_LISTS) doc[l] = this.mirrors[l].objects()
      return doc
    }

    documentText () {
      const r = this.roots
      const top = {}
      for (const [k, v] of Object.entries(readMeta(r.meta, {}))) top[k] = JSON.stringify(v)
      for (const m of ROOT_MAPS) top[m] = JSON.stringify(readValue(r[m]))
      for (const l of ROOT_LISTS) top[l] = this.mirrors[l].text()
      return '{' + Object.keys(top).sort().map(k => JSON.stringify(k) + ':' + top[k]).join(',') + '}'
    }

    // Writes `after` as local changes; against the current content when `before` is undefined.
    write (before, after) {
      const ctx = { n: 0 }
      this.ydoc.transact(() => {
        patchDocument(this.ydoc, before === undefined ? this.current() : before, after, ctx)
      }, LOCAL_ORIGIN)
      return ctx.n
    }

    mergeBytes (bytes) {
      Y.applyUpdate(this.ydoc, bytes, REMOTE_ORIGIN)
    }

    result (changes, updateBytes) {
      const c = this.cache || (this.cache = {})
      if (c.docText === undefined) c.docText = this.documentText()
      if (c.state === undefined) c.state = toBase64(Y.encodeStateAsUpdate(this.ydoc))
      if (c.vector === undefined) c.vector = toBase64(Y.encodeStateVector(this.ydoc))
      return { changes, docText: c.docText, state: c.state, update: toBase64(updateBytes), vector: c.vector }
    }

    run (req) {
      if (!isObject(req)) throw new Error('request is not an object')
      const before = Y.encodeStateVector(this.ydoc)
      const delta = () => Y.encodeStateAsUpdate(this.ydoc, before)
      switch (req.action) {
        case 'load': {
          if (req.state !== undefined && typeof req.state !== 'string') throw new Error('load needs "state" text')
          this.reset()
          if (req.state) this.mergeBytes(fromBase64(req.state))
          return this.result(0, Y.encodeStateAsUpdate(this.ydoc))
        }
        case 'merge': {
          if (typeof req.state !== 'string') throw new Error('merge needs "state" text')
          const v0 = this.version
          // Yjs cannot decode zero bytes; merging nothing changes nothing.
          if (req.state.length > 0) this.mergeBytes(fromBase64(req.state))
          return this.result(this.version === v0 ? 0 : 1, delta())
        }
        case 'edit': {
          if (!isObject(req.document)) throw new Error('edit needs "document"')
          const n = this.write(undefined, req.document)
          if (req.output === 'changes') return { changes: n }
          if (req.vector !== undefined && typeof req.vector !== 'string') throw new Error('edit "vector" is not text')
          const update =
            req.vector === undefined
              ? delta()
              : req.vector.length === 0
                ? Y.encodeStateAsUpdate(this.ydoc)
                : Y.encodeStateAsUpdate(this.ydoc, fromBase64(req.vector))
          return this.result(n, update)
        }
        case 'patch': {
          if (!isObject(req.before) || !isObject(req.after)) throw new Error('patch needs "before" and "after"')
          const n = this.write(req.before, req.after)
          return this.result(n, delta())
        }
        case 'undo':
        case 'redo': {
          const item = req.action === 'undo' ? this.undoManager.undo() : this.undoManager.redo()
          return this.result(item ? 1 : 0, delta())
        }
        default:
          throw new Error('unknown action ' + String(req.action))
      }
    }

    // For JavaScript callers: the reply as a plain object with its own document.
    handle (req) {
      const r = this.run(JSON.parse(JSON.stringify(req)))
      if (r.docText === undefined) return r
      return { changes: r.changes, document: JSON.parse(r.docText), state: r.state, update: r.update, vector: r.vector }
    }

    // The call protocol: one JSON text in, one JSON text out; errors are thrown.
    native (text) {
      const r = this.run(JSON.parse(text))
      if (r.docText === undefined) return JSON.stringify(r)
      return (
        '{"changes":' + r.changes + ',"document":' + r.docText + ',"state":"' + r.state +
        '","update":"' + r.update + '","vector":"' + r.vector + '"}'
      )
    }
  }

  return { Runtime, readDocument, patchDocument, roots }
}
