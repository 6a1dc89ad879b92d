#!/usr/bin/env node
// A local stand-in of a team's workspace server, for tests. It listens on
// 127.0.0.1 and writes the port it listens on, alone on a line, to standard
// output once it accepts connections. State lives in memory.
//
//   node server.mjs [--port N] [--name TEXT] [--setup-secret TEXT]
//                   [--recovery-secret TEXT] [--invite CODE]... [--live-protocol N]
//                   [--no-assets] [--invitation-status true|false|none]
//                   [--web-shares N|none] [--web-app-origin URL]
//                   [--keep-alive-ms N] [--runtime PATH]
//                   [--exit-with-stdin]
//
// Besides the workspace API, paths under "_test/" let a test look and act
// without a member's token: POST _test/invites {code}, GET _test/members,
// GET _test/assets, GET and PUT _test/documents/<id> (the canvas as the
// collaboration runtime reads it; PUT {document} writes it as the server's
// own edit and sends "changed" live), GET _test/documents/<id>/live,
// GET _test/share-links. It also serves the read-only page of a published
// canvas (GET view/<token>) and plays the product's share-link service
// (POST api/share-links), whose short links are on --web-app-origin.
import { createServer } from 'node:http'
import { parseArgs } from 'node:util'
import { loadRuntime, defaultRuntimePath } from './lib/crdt.mjs'
import { makeHandler } from './lib/http.mjs'
import { LiveHub } from './lib/live.mjs'
import { Workspace } from './lib/workspace.mjs'

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '0' },
    name: { type: 'string', default: 'Test Workspace' },
    'setup-secret': { type: 'string', default: '' },
    'recovery-secret': { type: 'string', default: '' },
    invite: { type: 'string', multiple: true, default: [] },
    'live-protocol': { type: 'string', default: '2' },
    'no-assets': { type: 'boolean', default: false },
    'invitation-status': { type: 'string', default: 'true' },
    'web-shares': { type: 'string', default: '2' },
    'web-app-origin': { type: 'string', default: 'https://morvex.app' },
    'keep-alive-ms': { type: 'string', default: '10000' },
    runtime: { type: 'string' },
    'exit-with-stdin': { type: 'boolean', default: false }
  }
})

const optionalBool = text => (text === 'none' ? null : text === 'true')
const optionalInt = text => (text === 'none' ? null : Number.parseInt(text, 10))

const options = {
  name: values.name,
  setupSecret: values['setup-secret'],
  recoverySecret: values['recovery-secret'],
  invitationCodes: values.invite,
  liveProtocol: Number.parseInt(values['live-protocol'], 10),
  assets: !values['no-assets'],
  invitationStatus: optionalBool(values['invitation-status']),
  webShares: optionalInt(values['web-shares']),
  webAppOrigin: values['web-app-origin'],
  keepAliveMs: Number.parseInt(values['keep-alive-ms'], 10)
}

try {
  await loadRuntime(values.runtime ?? defaultRuntimePath)
} catch (error) {
  // Everything but documents still works; document calls answer 500.
  console.error(`workspace-server: the collaboration runtime did not load: ${error.message}`)
}

const workspace = new Workspace(options)
const live = new LiveHub(workspace, options)
const server = createServer(makeHandler(workspace, live, options))
// Idle keep-alive connections stay open: a client reusing one must never
// race the server closing it.
server.keepAliveTimeout = 0
server.on('upgrade', (request, socket, head) => live.upgrade(request, socket, head))

// Nothing is kept, so stopping need not wait for anything.
const stop = () => {
  live.close()
  process.exit(0)
}
process.on('SIGTERM', stop)
process.on('SIGINT', stop)
if (values['exit-with-stdin']) {
  // The parent's end of standard input closing means the test is over, even
  // when the test process died without stopping the server.
  process.stdin.on('end', stop)
  process.stdin.on('error', stop)
  process.stdin.resume()
}

// A parent that has gone away no longer reads the port.
process.stdout.on('error', () => {})
server.listen(Number.parseInt(values.port, 10), '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`)
})
