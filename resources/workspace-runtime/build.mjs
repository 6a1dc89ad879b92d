// Bundles src/crdt.js with Yjs into one script for a bare JavaScriptCore context:
//   node build.mjs <output file>
// The browser conditions make lib0 take the global crypto the prelude defines.
import { build } from 'esbuild'
import { fileURLToPath } from 'node:url'
import { dirname, join } from 'node:path'

const output = process.argv[2]
if (!output) {
  console.error('usage: node build.mjs <output file>')
  process.exit(2)
}
await build({
  entryPoints: [join(dirname(fileURLToPath(import.meta.url)), 'src/crdt.js')],
  bundle: true,
  format: 'iife',
  platform: 'neutral',
  mainFields: ['module', 'main'],
  conditions: ['browser'],
  target: 'es2020',
  minify: true,
  legalComments: 'inline',
  outfile: output,
  logLevel: 'warning'
})
