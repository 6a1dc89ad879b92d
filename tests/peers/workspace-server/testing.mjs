// Starting the stand-in and talking to it as a client would.
import { spawn } from 'node:child_process'
import { createHash, randomUUID } from 'node:crypto'
import { once } from 'node:events'
import { createInterface } from 'node:readline'
import WebSocket from 'ws'
import { loadRuntime, defaultRuntimePath, RuntimeContext } from './lib/crdt.mjs'

const serverPath = new URL('./server.mjs', import.meta.url)
// Lets the suite run against another build of the runtime.
export const runtimePath = process.env.MORVEX_WORKSPACE_RUNTIME ?? defaultRuntimePath.pathname

export async function startServer (args = []) {
  const child = spawn(process.execPath, [serverPath.pathname, '--runtime', runtimePath, ...args], {
    stdio: ['ignore', 'pipe', 'inherit']
  })
  const [line] = await once(createInterface({ input: child.stdout }), 'line')
  const port = Number.parseInt(line, 10)
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    async stop () {
      child.kill('SIGTERM')
      if (child.exitCode === null) await once(child, 'exit')
    }
  }
}

export async function api (server, method, path, { token, body, headers = {}, raw } = {}) {
  const sent = { ...headers }
  if (token) sent.Authorization = `Bearer ${token}`
  let payload
  if (raw !== undefined) payload = raw
  else if (body !== undefined) {
    payload = JSON.stringify(body)
    sent['Content-Type'] = 'application/json'
  }
  const response = await fetch(`${server.origin}/${path}`, { method, headers: sent, body: payload })
  const bytes = Buffer.from(await response.arrayBuffer())
  let json
  try {
    json = JSON.parse(bytes.toString('utf8'))
  } catch {
    json = undefined
  }
  return { status: response.status, json, bytes, headers: response.headers }
}

export const sha256Hex = data => createHash('sha256').update(data).digest('hex')

// A canvas as the app writes it; `items` are [id, title] pairs.
export function canvas (id, title, items = []) {
  return {
    comments: [],
    formatVersion: 1,
    frameAssets: {},
    globals: {},
    id,
    items: items.map(([itemID, itemTitle], index) => ({
      content: { html: { html: `<p>${itemTitle}</p>` } },
      height: 100,
      id: itemID,
      title: itemTitle,
      width: 200,
      x: index * 250,
      y: 0
    })),
    pages: [],
    title
  }
}

// One replica of a client: the runtime's call protocol.
export async function replica () {
  await loadRuntime(runtimePath)
  return new RuntimeContext()
}

export const newID = () => randomUUID().toUpperCase()

// A live socket whose messages are read in arrival order, by type.
export class LiveClient {
  static async open (server, id, token, protocol = '2') {
    const ws = new WebSocket(`ws://127.0.0.1:${server.port}/documents/${id}/live`, {
      headers: { Authorization: `Bearer ${token}`, 'X-Morvex-Live-Protocol': protocol }
    })
    const client = new LiveClient(ws)
    await once(ws, 'open')
    return client
  }

  constructor (ws) {
    this.ws = ws
    this.messages = []
    this.waiters = []
    ws.on('message', data => {
      this.messages.push(JSON.parse(data.toString()))
      this.wake()
    })
  }

  wake () {
    for (const waiter of [...this.waiters]) {
      const index = this.messages.findIndex(waiter.match)
      if (index < 0) continue
      const [message] = this.messages.splice(index, 1)
      this.waiters.splice(this.waiters.indexOf(waiter), 1)
      waiter.resolve(message)
    }
  }

  // The first unread message of that type (and matching `where`), taken out of the queue.
  next (type, where = () => true) {
    return new Promise(resolve => {
      this.waiters.push({ match: m => m.type === type && where(m), resolve })
      this.wake()
    })
  }

  send (message) { this.ws.send(typeof message === 'string' ? message : JSON.stringify(message)) }

  async close () {
    if (this.ws.readyState === WebSocket.CLOSED) return
    this.ws.close()
    await once(this.ws, 'close')
  }
}
