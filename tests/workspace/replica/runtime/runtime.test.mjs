import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Y, runtime } from './loadRuntime.mjs'

const { createRuntime, canonical, toBase64, fromBase64, readWorkspaceDocument } = runtime

const uuid = n => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`
const item = (n, extra = {}) => ({ id: uuid(n), title: `Item ${n}`, x: n * 10, y: -n, content: { type: 'html', html: `<p>${n}</p>` }, ...extra })
const documentWith = (ids, extra = {}) => ({
  comments: [],
  formatVersion: 1,
  frameAssets: {},
  globals: { theme: 'dark' },
  id: uuid(999),
  items: ids.map(n => item(n)),
  pages: [{ id: uuid(1000), title: 'Page 1' }],
  title: 'Canvas',
  ...extra
})
const call = (rt, request) => JSON.parse(rt.native(canonical(request)))
const fresh = (state = '') => {
  const rt = createRuntime(Y)
  call(rt, { action: 'load', state })
  return rt
}

test('base64 round-trips every length and refuses malformed text', () => {
  for (let n = 0; n < 8; n++) {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 97 + 13) & 255)
    assert.deepEqual(fromBase64(toBase64(bytes)), bytes)
  }
  for (const bad of ['abc', 'ab$=', 'é===']) assert.throws(() => fromBase64(bad))
})

test('a document written into an empty CRDT loads back byte for byte', () => {
  const doc = documentWith([1, 2, 3], {
    comments: [{ id: uuid(50), itemID: uuid(1), text: 'Nice 👍', replies: [{ id: uuid(51), text: 'é' }] }],
    workspace: { origin: 'https://example.test', nested: { deep: [1, 2] } }
  })
  const written = call(fresh(), { action: 'edit', document: doc, vector: '' })
  assert.equal(canonical(written.document), canonical(doc))
  assert.equal(written.update, written.state, 'an empty vector asks for everything')
  const loaded = call(fresh(), { action: 'load', state: written.state })
  assert.equal(canonical(loaded.document), canonical(doc))
  assert.equal(loaded.vector, written.vector)
  assert.equal(readWorkspaceDocument(Y, fresh(written.state).doc).title, 'Canvas')
})

test('writing the same document again changes nothing', () => {
  const rt = fresh()
  const first = call(rt, { action: 'edit', document: documentWith([1, 2]), vector: '' })
  const again = call(rt, { action: 'edit', document: documentWith([1, 2]), vector: first.vector })
  assert.equal(again.changes, 0)
  assert.equal(again.state, first.state)
})

test('any reorder, insertion and removal of items comes back exactly', () => {
  const cases = [
    { before: [1, 2, 3, 4, 5], after: [5, 4, 3, 2, 1] },
    { before: [1, 2, 3, 4, 5], after: [2, 3, 4, 5, 1] },
    { before: [1, 2, 3], after: [3, 9, 1] },
    { before: [1, 2, 3], after: [] },
    { before: [], after: [7, 8] },
    { before: [1, 2, 3, 4], after: [1, 4, 2, 3, 6] }
  ]
  for (const { before, after } of cases) {
    const rt = fresh()
    call(rt, { action: 'edit', document: documentWith(before), vector: '' })
    const reply = call(rt, { action: 'edit', document: documentWith(after), vector: '' })
    assert.deepEqual(reply.document.items.map(i => i.id), after.map(uuid), `${before} -> ${after}`)
  }
})

test('concurrent edits of two peers converge and keep both changes', () => {
  const a = fresh()
  const base = call(a, { action: 'edit', document: documentWith([1, 2, 3]), vector: '' })
  const b = fresh(base.state)
  const docA = documentWith([3, 1, 2]) // A moves item 3 to the front
  const docB = documentWith([1, 2])    // B renames item 2 and removes item 3
  docB.items[1].title = 'Renamed'
  const fromA = call(a, { action: 'edit', document: docA, vector: base.vector })
  const fromB = call(b, { action: 'edit', document: docB, vector: base.vector })
  const endA = call(a, { action: 'merge', state: fromB.update })
  const endB = call(b, { action: 'merge', state: fromA.update })
  assert.equal(canonical(endA.document), canonical(endB.document))
  assert.deepEqual(endA.document.items.map(i => i.title), ['Item 1', 'Renamed'])
  assert.equal(endA.vector, endB.vector)
  const repeated = call(a, { action: 'merge', state: fromB.update })
  assert.equal(repeated.changes, 0)
  assert.equal(canonical(repeated.document), canonical(endA.document))
})

test('undo takes back only local writes; redo restores them', () => {
  const a = fresh()
  const base = call(a, { action: 'edit', document: documentWith([1]), vector: '' })
  const b = fresh(base.state)
  const remote = documentWith([1])
  remote.globals.theme = 'light'
  call(a, { action: 'merge', state: call(b, { action: 'edit', document: remote, vector: base.vector }).update })
  const local = documentWith([1])
  local.globals.theme = 'light'
  local.title = 'Local title'
  call(a, { action: 'edit', document: local, vector: '' })
  const undone = call(a, { action: 'undo' })
  assert.equal(undone.document.title, 'Canvas')
  assert.equal(undone.document.globals.theme, 'light', 'the remote change stays')
  const redone = call(a, { action: 'redo' })
  assert.equal(canonical(redone.document), canonical(local))
})

test('malformed states and requests raise, and the runtime stays usable', () => {
  const rt = fresh()
  for (const request of [{ action: 'merge', state: '////////' }, { action: 'merge' }, { action: 'edit' }, { action: 'nope' }]) {
    assert.throws(() => call(rt, request), undefined, JSON.stringify(request))
  }
  assert.equal(call(rt, { action: 'merge', state: '' }).changes, 0)
  const reply = call(rt, { action: 'edit', document: documentWith([1]), vector: '' })
  assert.equal(reply.document.items.length, 1)
})

test('the undo history keeps the last 200 writes', () => {
  const rt = fresh()
  for (let n = 0; n <= 200; n++) call(rt, { action: 'edit', document: documentWith([1], { title: `Title ${n}` }), vector: '' })
  let reply = null
  for (let n = 0; n < 200; n++) reply = call(rt, { action: 'undo' })
  assert.equal(reply.document.title, 'Title 0')
  assert.equal(call(rt, { action: 'undo' }).changes, 0, 'the first write is beyond the history')
})
