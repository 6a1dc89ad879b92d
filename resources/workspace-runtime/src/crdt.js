// The bundle's entry: one runtime per script context, reached as MorvexCRDT.native(text).
import * as Y from 'yjs'
import { createRuntime } from './runtime.js'

const runtime = createRuntime(Y)
globalThis.MorvexCRDT = { native: text => runtime.native(text) }
