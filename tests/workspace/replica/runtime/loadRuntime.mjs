// The runtime module and the Yjs copy pinned beside it, as the app's bundle gets them.
import { createRequire } from 'node:module'

const runtimeDir = new URL('../../../../resources/workspace-runtime/', import.meta.url)
export const Y = createRequire(new URL('package.json', runtimeDir))('yjs')
export const runtime = await import(new URL('src/runtime.js', runtimeDir))
