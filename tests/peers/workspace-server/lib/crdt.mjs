// The server's side of the collaboration encodings. Each document is a
// context of the shared collaboration runtime over this package's Yjs, so the
// server reads canvases (their titles above all) with the mapping the app
// uses. States, updates and vectors are padded base64 of Yjs version-1
// encodings.
import { pathToFileURL } from 'node:url'
import * as Y from 'yjs'

let runtimeModule = null

export const defaultRuntimePath = new URL('../../../../resources/workspace-runtime/src/runtime.js', import.meta.url)

// Loads the runtime module once; later calls return the same module.
export async function loadRuntime (path = defaultRuntimePath) {
  if (runtimeModule) return runtimeModule
  const url = path instanceof URL ? path : pathToFileURL(path)
  runtimeModule = await import(url.href)
  return runtimeModule
}

function createRuntime () {
  if (!runtimeModule) throw new Error('The collaboration runtime is not loaded.')
  return runtimeModule.createRuntime(Y)
}

// A context of the runtime as a client holds it, for tests that play a client.
export class RuntimeContext {
  constructor () {
    this.runtime = createRuntime()
    this.call({ action: 'load', state: '' })
  }

  call (request) { return this.runtime.handle(request) }
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/

// Bytes of base64 text; throws on anything but strict padded base64.
export function decodeBase64 (text) {
  if (typeof text !== 'string' || !BASE64.test(text)) throw new Error('not base64 text')
  return new Uint8Array(Buffer.from(text, 'base64'))
}

export const encodeBase64 = bytes => Buffer.from(bytes).toString('base64')

export class ServerDocument {
  constructor (id) {
    this.id = id
    this.runtime = createRuntime()
    this.content = this.runtime.handle({ action: 'load', state: '' }).document ?? null
    this.revision = 0
  }

  get title () { return typeof this.content?.title === 'string' ? this.content.title : '' }

  // Merges an update (or a whole state) given as text. Throws, changing
  // nothing, when it is not a readable Yjs update.
  merge (updateText) {
    const bytes = decodeBase64(updateText)
    if (bytes.length === 0) return
    Y.decodeUpdate(bytes)
    this.content = this.runtime.handle({ action: 'merge', state: updateText }).document
  }

  // The state a holder of `vectorText` lacks; the whole state for "" or none.
  // Throws when the vector is not readable.
  stateFor (vectorText) {
    if (!vectorText) return encodeBase64(Y.encodeStateAsUpdate(this.runtime.doc))
    const vector = decodeBase64(vectorText)
    Y.decodeStateVector(vector)
    return encodeBase64(Y.encodeStateAsUpdate(this.runtime.doc, vector))
  }

  // Throws when `vectorText` is neither "" nor a readable state vector.
  static checkVector (vectorText) {
    if (vectorText) Y.decodeStateVector(decodeBase64(vectorText))
  }

  get vector () { return encodeBase64(Y.encodeStateVector(this.runtime.doc)) }

  // Writes `document` (the canvas JSON) as the server's own edit; returns the
  // update that carries it.
  edit (document) {
    const reply = this.runtime.handle({ action: 'edit', document, vector: this.vector })
    this.content = reply.document
    return reply.update
  }
}
