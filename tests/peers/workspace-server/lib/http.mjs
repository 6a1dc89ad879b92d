// The HTTP API: JSON in and out, {"error": text} for every refusal, the
// bearer token on every path but join, setup, recover and health. Paths under
// "_test/" are hooks for tests, open without a token.
import { VIEWER_POLICY, shortLinkID, viewerPage } from './viewer.mjs'
import { Refusal, isUuid } from './workspace.mjs'

const MAX_BODY = 64 * 1024 * 1024

const CONTENT_TYPES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp', svg: 'image/svg+xml' }

function readBody (request) {
  return new Promise((resolve, reject) => {
    const chunks = []
    let size = 0
    request.on('data', chunk => {
      size += chunk.length
      if (size > MAX_BODY) {
        reject(new Refusal(413, 'This request is too large.'))
        request.destroy()
        return
      }
      chunks.push(chunk)
    })
    request.on('end', () => resolve(Buffer.concat(chunks)))
    request.on('error', reject)
  })
}

function parseJson (bytes) {
  if (bytes.length === 0) return null
  try {
    return JSON.parse(bytes.toString('utf8'))
  } catch {
    throw new Refusal(400, 'The request body isn’t JSON.')
  }
}

function sendJson (response, status, value) {
  const body = JSON.stringify(value)
  response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) })
  response.end(body)
}

export function makeHandler (workspace, live, options) {
  // Each route: [method, pattern, handler(context)], the pattern over the
  // path without its leading "/".
  const shortLinks = new Map() // id → {server, share}
  const routes = [
    ['GET', /^health$/, () => {
      const health = { ok: true }
      if (options.invitationStatus !== null) health.invitationStatus = options.invitationStatus
      if (options.webShares !== null) health.webShares = options.webShares
      return health
    }],
    ['POST', /^join$/, c => workspace.join(c.json())],
    ['POST', /^setup$/, c => workspace.setup(c.json())],
    ['POST', /^recover$/, c => workspace.recover(c.json())],

    ['GET', /^members$/, c => { c.member(); return workspace.memberList() }],
    ['DELETE', /^members\/([^/]+)$/, c => {
      const removed = workspace.removeMember(c.member(), c.params[0])
      live.disconnectMember(removed.id)
      return { ok: true }
    }],
    ['POST', /^invites$/, c => workspace.createInvitation(c.member(), 'invite', c.origin)],
    ['POST', /^devices$/, c => workspace.createInvitation(c.member(), 'device', c.origin)],
    ['GET', /^invites\/([0-9a-f]{64})$/, c => { c.member(); return { valid: workspace.validInvitation(c.params[0]) !== null } }],
    ['DELETE', /^invites\/([^/]+)$/, c => { workspace.withdrawInvitation(c.member(), c.params[0]); return { ok: true } }],

    ['GET', /^documents$/, c => { c.member(); return workspace.documentList() }],
    ['GET', /^documents\/([^/]+)$/, c => {
      c.member()
      return workspace.envelope(workspace.document(c.params[0]), c.request.headers['x-morvex-vector'])
    }],
    ['PUT', /^documents\/([^/]+)$/, c => {
      c.member()
      const { envelope, change } = workspace.commit(c.params[0], c.json(), { create: true })
      if (change) live.broadcastChange(c.params[0].toUpperCase(), change)
      return envelope
    }],
    ['GET', /^documents\/([^/]+)\/web-share$/, c => {
      c.member()
      return workspace.webShareRecord(workspace.document(c.params[0]), c.origin)
    }],
    ['PUT', /^documents\/([^/]+)\/web-share$/, c => { c.member(); return workspace.publish(c.params[0], c.json(), c.origin) }],
    ['DELETE', /^documents\/([^/]+)\/web-share$/, c => { c.member(); return { ok: workspace.unpublish(c.params[0]) } }],
    ['GET', /^web-shares$/, c => { c.member(); return workspace.publishedFiles() }],
    // The read-only page anyone with the link sees, without a token.
    ['GET', /^view\/([0-9a-fA-F-]{72})$/, c => c.page(viewerPage(workspace.sharedCanvas(c.params[0])))],
    // The product's share-link service, played here too: a short link on
    // the web app's host for a publication that exists.
    ['POST', /^api\/share-links$/, c => {
      const body = c.json()
      const server = requireText(body, 'server')
      const share = requireText(body, 'share')
      workspace.sharedCanvas(share)
      const id = shortLinkID()
      shortLinks.set(id, { server, share })
      return { url: `${options.webAppOrigin}/s/${id}` }
    }],
    ['GET', /^_test\/share-links$/, () => Object.fromEntries(shortLinks)],

    ['HEAD', /^assets\/([^/]+)$/, c => { c.member(); return c.bytes(workspace.asset(c.params[0])) }],
    ['GET', /^assets\/([^/]+)$/, c => { c.member(); return c.bytes(workspace.asset(c.params[0])) }],
    ['PUT', /^assets\/([^/]+)$/, c => { c.member(); workspace.putAsset(c.params[0], c.body); return { ok: true } }],

    ['POST', /^_test\/invites$/, c => { workspace.addInvitation(requireCode(c.json())); return { ok: true } }],
    ['GET', /^_test\/members$/, () => workspace.memberList()],
    ['GET', /^_test\/assets$/, () => [...workspace.assets.keys()].sort()],
    ['GET', /^_test\/documents\/([^/]+)$/, c => {
      const document = workspace.document(c.params[0])
      return { id: document.id, title: document.title, revision: document.revision, commits: { ...document.commits }, document: document.content }
    }],
    ['PUT', /^_test\/documents\/([^/]+)$/, c => {
      if (!isUuid(c.params[0])) throw new Refusal(400, 'A canvas id is a UUID.')
      const canvas = c.json()?.document
      if (canvas === null || typeof canvas !== 'object' || Array.isArray(canvas)) throw new Refusal(400, 'The request needs “document”.')
      const { document, change } = workspace.edit(c.params[0], canvas)
      live.broadcastChange(document.id, change)
      return { revision: document.revision }
    }],
    ['GET', /^_test\/documents\/([^/]+)\/live$/, c => live.connectionList(c.params[0])]
  ]

  return async (request, response) => {
    try {
      const url = new URL(request.url, 'http://stand-in')
      const path = url.pathname.replace(/^\/+/, '')
      let params = null
      const route = routes.find(([method, pattern]) => {
        if (method !== request.method) return false
        const match = pattern.exec(path)
        if (match) params = match.slice(1).map(decodeURIComponent)
        return match !== null
      })
      if (!route) throw new Refusal(404, 'Not found.')
      const body = await readBody(request)
      let binary = null
      let page = null
      const context = {
        request,
        params,
        body,
        origin: `http://${request.headers.host}`,
        json: () => parseJson(body),
        member: () => workspace.memberOf(request.headers.authorization),
        bytes: data => { binary = data; return null },
        page: html => { page = html; return null }
      }
      const result = route[2](context)
      if (page !== null) {
        response.writeHead(200, {
          'Content-Type': 'text/html; charset=utf-8',
          'Content-Length': Buffer.byteLength(page),
          'Content-Security-Policy': VIEWER_POLICY,
          'X-Content-Type-Options': 'nosniff'
        })
        response.end(page)
        return
      }
      if (binary !== null) {
        const extension = params[0].includes('.') ? params[0].split('.').pop() : ''
        response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extension] ?? 'application/octet-stream', 'Content-Length': binary.length })
        response.end(request.method === 'HEAD' ? undefined : binary)
        return
      }
      sendJson(response, 200, result)
    } catch (error) {
      const status = error instanceof Refusal ? error.status : 500
      if (!(error instanceof Refusal)) console.error(error)
      if (request.method === 'HEAD') {
        response.writeHead(status)
        response.end()
        return
      }
      sendJson(response, status, { error: error.message })
    }
  }
}

function requireText (body, key) {
  const value = body?.[key]
  if (typeof value !== 'string' || value === '') throw new Refusal(400, `The request needs “${key}”.`)
  return value
}

function requireCode (body) {
  if (typeof body?.code !== 'string' || body.code === '') throw new Refusal(400, 'The request needs “code”.')
  return body.code
}
