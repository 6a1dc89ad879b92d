// The stand-in's HTTP API as the app relies on it.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { api, canvas, newID, replica, sha256Hex, startServer } from '../testing.mjs'

const args = ['--setup-secret', 'open-sesame', '--recovery-secret', 'again', '--invite', 'team-code']

describe('sessions', () => {
  let server
  before(async () => { server = await startServer(args) })
  after(() => server.stop())

  test('health answers without a token and says what the server supports', async () => {
    const reply = await api(server, 'GET', 'health')
    assert.equal(reply.status, 200)
    assert.equal(reply.json.invitationStatus, true)
    assert.equal(reply.json.webShares, 2)
  })

  test('setup makes the first owner once; join and recover redeem their codes', async () => {
    const cases = [
      { path: 'setup', body: { secret: 'wrong', name: 'Ann' }, status: 403 },
      { path: 'setup', body: { secret: 'open-sesame', name: 'Ann' }, status: 200, role: 'owner' },
      { path: 'setup', body: { secret: 'open-sesame', name: 'Eve' }, status: 409 },
      { path: 'setup', body: { secret: 'open-sesame' }, status: 400 },
      { path: 'join', body: { invite: 'team-code', name: 'Bob' }, status: 200, role: 'member' },
      { path: 'join', body: { invite: 'other-code', name: 'Bob' }, status: 403 },
      { path: 'join', body: { invite: 'team-code', name: '  ' }, status: 400 },
      { path: 'recover', body: { secret: 'again', name: 'Ann' }, status: 200, role: 'owner' },
      { path: 'recover', body: { secret: 'open-sesame', name: 'Ann' }, status: 403 }
    ]
    for (const c of cases) {
      const reply = await api(server, 'POST', c.path, { body: c.body })
      assert.equal(reply.status, c.status, `${c.path} ${JSON.stringify(c.body)}`)
      if (c.status !== 200) {
        assert.equal(typeof reply.json.error, 'string')
        continue
      }
      assert.match(reply.json.token, /^[0-9a-f]{64}$/)
      assert.equal(reply.json.name, 'Test Workspace')
      assert.equal(reply.json.member.name, c.body.name)
      assert.equal(reply.json.member.role, c.role)
      assert.match(reply.json.member.id, /^[0-9a-f-]{36}$/)
    }
  })

  test('every call but join, setup, recover and health needs a member’s token', async () => {
    const id = newID()
    const calls = [
      ['GET', 'members'], ['DELETE', `members/${newID()}`], ['POST', 'invites'], ['POST', 'devices'],
      ['GET', `invites/${sha256Hex('team-code')}`], ['DELETE', 'invites/x'], ['GET', 'documents'],
      ['GET', `documents/${id}`], ['PUT', `documents/${id}`], ['GET', `documents/${id}/web-share`],
      ['PUT', `documents/${id}/web-share`], ['DELETE', `documents/${id}/web-share`], ['GET', 'web-shares'],
      ['GET', `assets/${sha256Hex('x')}`], ['PUT', `assets/${sha256Hex('x')}`]
    ]
    for (const [method, path] of calls) {
      for (const token of [undefined, 'not-a-token']) {
        const reply = await api(server, method, path, { token })
        assert.equal(reply.status, 401, `${method} ${path} with ${token}`)
        assert.equal(typeof reply.json.error, 'string')
      }
    }
  })
})

describe('invitations, device links and members', () => {
  let server, owner
  before(async () => {
    server = await startServer(args)
    owner = (await api(server, 'POST', 'setup', { body: { secret: 'open-sesame', name: 'Ann' } })).json
  })
  after(() => server.stop())

  test('an invitation is checked by the hash of its code, redeemed, and withdrawn', async () => {
    const made = await api(server, 'POST', 'invites', { token: owner.token })
    assert.equal(made.status, 200)
    const url = new URL(made.json.url)
    assert.equal(url.origin, server.origin)
    const code = new URLSearchParams(url.hash.slice(1)).get('invite')
    assert.ok(code)
    const valid = async () => (await api(server, 'GET', `invites/${sha256Hex(code)}`, { token: owner.token })).json.valid
    assert.equal(await valid(), true)

    const bob = await api(server, 'POST', 'join', { body: { invite: code, name: 'Bob' } })
    assert.equal(bob.json.member.role, 'member')
    const byMember = await api(server, 'POST', 'invites', { token: bob.json.token })
    assert.equal(byMember.status, 403)

    assert.deepEqual((await api(server, 'DELETE', `invites/${made.json.id}`, { token: owner.token })).json, { ok: true })
    assert.equal(await valid(), false)
    assert.equal((await api(server, 'POST', 'join', { body: { invite: code, name: 'Cy' } })).status, 403)
  })

  test('a device link connects the same member once', async () => {
    const made = await api(server, 'POST', 'devices', { token: owner.token })
    const code = new URLSearchParams(new URL(made.json.url).hash.slice(1)).get('invite')
    const first = await api(server, 'POST', 'join', { body: { invite: code, name: 'Ann’s laptop' } })
    assert.equal(first.status, 200)
    assert.deepEqual(first.json.member, owner.member)
    assert.notEqual(first.json.token, owner.token)
    assert.equal((await api(server, 'POST', 'join', { body: { invite: code, name: 'Ann' } })).status, 403)
  })

  test('an owner removes a member, whose token stops working', async () => {
    const bob = (await api(server, 'POST', 'join', { body: { invite: 'team-code', name: 'Bob' } })).json
    const listed = await api(server, 'GET', 'members', { token: bob.token })
    assert.ok(listed.json.some(m => m.id === bob.member.id && m.name === 'Bob' && m.role === 'member'))

    assert.equal((await api(server, 'DELETE', `members/${owner.member.id}`, { token: bob.token })).status, 403)
    const removed = await api(server, 'DELETE', `members/${bob.member.id.toUpperCase()}`, { token: owner.token })
    assert.deepEqual(removed.json, { ok: true })
    assert.equal((await api(server, 'GET', 'members', { token: bob.token })).status, 401)
    assert.equal((await api(server, 'DELETE', `members/${bob.member.id}`, { token: owner.token })).status, 404)
  })
})

describe('documents', () => {
  let server, token
  before(async () => {
    server = await startServer(args)
    token = (await api(server, 'POST', 'setup', { body: { secret: 'open-sesame', name: 'Ann' } })).json.token
  })
  after(() => server.stop())

  test('a first save creates the document; edits advance it; a repeated request is not applied twice', async () => {
    const id = newID()
    const mine = await replica()
    const first = mine.call({ action: 'edit', document: canvas(id, 'Board', [[newID(), 'One']]), vector: '' })
    const save = { update: first.update, requestID: id, responseVector: '' }
    const created = await api(server, 'PUT', `documents/${id.toLowerCase()}`, { token, body: save })
    assert.equal(created.status, 200)
    assert.equal(created.json.title, 'Board')
    assert.equal(created.json.revision, 1)
    const again = await api(server, 'PUT', `documents/${id}`, { token, body: save })
    assert.equal(again.json.revision, 1)

    const acknowledged = first.vector
    const edited = canvas(id, 'Board 2', [[newID(), 'One'], [newID(), 'Two']])
    const second = mine.call({ action: 'edit', document: edited, vector: acknowledged })
    const commit = { update: second.update, requestID: newID(), responseVector: acknowledged }
    const reply = await api(server, 'PUT', `documents/${id}`, { token, body: commit })
    assert.equal(reply.json.revision, 2)
    assert.equal(reply.json.title, 'Board 2')

    const list = await api(server, 'GET', 'documents', { token })
    assert.deepEqual(list.json.find(f => f.id === id), { id, title: 'Board 2', revision: 2 })

    // The whole state without a vector; with one, what its holder lacks.
    const whole = await api(server, 'GET', `documents/${id}`, { token })
    const fresh = await replica()
    assert.deepEqual(fresh.call({ action: 'load', state: whole.json.state }).document, mine.call({ action: 'merge', state: '' }).document)
    const behind = await replica()
    behind.call({ action: 'load', state: created.json.state })
    const delta = await api(server, 'GET', `documents/${id}`, { token, headers: { 'X-Morvex-Vector': acknowledged } })
    assert.ok(delta.json.state.length < whole.json.state.length)
    assert.equal(behind.call({ action: 'merge', state: delta.json.state }).document.title, 'Board 2')
  })

  test('refusals leave the document as it was', async () => {
    const id = newID()
    const mine = await replica()
    const first = mine.call({ action: 'edit', document: canvas(id, 'Kept'), vector: '' })
    await api(server, 'PUT', `documents/${id}`, { token, body: { update: first.update, requestID: id, responseVector: '' } })
    const cases = [
      { body: { update: 'not base64!', requestID: newID(), responseVector: '' }, status: 400 },
      { body: { update: 'AQE=', requestID: newID(), responseVector: '' }, status: 400 },
      { body: { requestID: newID(), responseVector: '' }, status: 400 },
      { body: { update: first.update, requestID: newID(), responseVector: '@@@@' }, status: 400 }
    ]
    for (const c of cases) {
      const reply = await api(server, 'PUT', `documents/${id}`, { token, body: c.body })
      assert.equal(reply.status, c.status, JSON.stringify(c.body))
      assert.equal(typeof reply.json.error, 'string')
    }
    assert.equal((await api(server, 'GET', `documents/${id}`, { token })).json.revision, 1)
    assert.equal((await api(server, 'GET', `documents/${newID()}`, { token })).status, 404)
  })

  test('web shares are published, listed and withdrawn', async () => {
    const id = newID()
    const mine = await replica()
    const first = mine.call({ action: 'edit', document: canvas(id, 'Shared'), vector: '' })
    await api(server, 'PUT', `documents/${id}`, { token, body: { update: first.update, requestID: id, responseVector: '' } })
    const frame = { id: newID(), title: 'Hero', x: 0, y: -150, width: 200, height: 50, html: '<p>Hi</p>', pageID: newID(), pageTitle: 'Page 1' }
    const body = { version: 2, title: 'Shared', frames: [frame], sourceFingerprint: 'f'.repeat(64) }

    assert.equal((await api(server, 'GET', `documents/${id}/web-share`, { token })).json, null)
    assert.equal((await api(server, 'PUT', `documents/${id}/web-share`, { token, body: { ...body, frames: [] } })).status, 400)
    const published = await api(server, 'PUT', `documents/${id}/web-share`, { token, body })
    assert.equal(published.status, 200)
    assert.match(published.json.token, /^[0-9a-f-]{72}$/)
    assert.equal(published.json.sourceFingerprint, body.sourceFingerprint)
    assert.equal(typeof published.json.publishedAt, 'string')
    assert.deepEqual((await api(server, 'GET', `documents/${id}/web-share`, { token })).json, published.json)
    const listed = await api(server, 'GET', 'web-shares', { token })
    assert.deepEqual(listed.json.find(f => f.fileID === id), { fileID: id, title: 'Shared', token: published.json.token, publishedAt: published.json.publishedAt })

    assert.equal((await api(server, 'DELETE', `documents/${id}/web-share`, { token })).json.ok, true)
    assert.equal((await api(server, 'GET', `documents/${id}/web-share`, { token })).json, null)
  })

  test('a publication is viewable by its token and gets short links until withdrawn', async () => {
    const id = newID()
    const mine = await replica()
    const first = mine.call({ action: 'edit', document: canvas(id, 'Viewed'), vector: '' })
    await api(server, 'PUT', `documents/${id}`, { token, body: { update: first.update, requestID: id, responseVector: '' } })
    const page = newID()
    const frames = [
      { id: newID(), title: 'A & B', x: 10, y: -150, width: 200, height: 50, html: '<p class="x">"Hi" & bye</p>', pageID: page, pageTitle: 'Home' },
      { id: newID(), title: 'Second', x: 300, y: -400, width: 100, height: 100, html: '<b>two</b>', pageID: page, pageTitle: 'Home' }
    ]
    const published = (await api(server, 'PUT', `documents/${id}/web-share`, { token, body: { version: 2, title: 'Viewed <1>', frames } })).json

    const view = await api(server, 'GET', `view/${published.token}`)
    assert.equal(view.status, 200)
    assert.match(view.headers.get('content-type'), /^text\/html/)
    assert.match(view.headers.get('content-security-policy'), /default-src 'none'/)
    const html = view.bytes.toString('utf8')
    assert.ok(html.includes('<title>Viewed &lt;1&gt;</title>'))
    assert.ok(html.includes('srcdoc="&lt;p class=&quot;x&quot;&gt;&quot;Hi&quot; &amp; bye&lt;/p&gt;"'))
    assert.ok(html.includes('<figcaption>A &amp; B</figcaption>'))
    assert.ok(html.includes('sandbox=""'))
    // Published y points up: the second frame's top edge is 200 points below the first's.
    assert.ok(html.includes('left:0px;top:0px'))
    assert.ok(html.includes('left:290px;top:200px'))

    const cases = [
      { body: { server: server.origin, share: published.token }, status: 200 },
      { body: { server: server.origin, share: 'f'.repeat(72) }, status: 404 },
      { body: { server: server.origin }, status: 400 }
    ]
    for (const c of cases) {
      const reply = await api(server, 'POST', 'api/share-links', { body: c.body })
      assert.equal(reply.status, c.status, JSON.stringify(c.body))
      if (c.status === 200) assert.match(reply.json.url, /^https:\/\/morvex\.app\/s\/[A-Za-z0-9_-]{22}$/)
    }

    await api(server, 'DELETE', `documents/${id}/web-share`, { token })
    assert.equal((await api(server, 'GET', `view/${published.token}`)).status, 404)
    const late = await api(server, 'POST', 'api/share-links', { body: { server: server.origin, share: published.token } })
    assert.equal(late.status, 404)
  })
})

describe('assets', () => {
  const bytes = Buffer.from('a tiny picture')
  const name = `${sha256Hex(bytes)}.png`

  test('are stored under their hash, checked with HEAD and read with GET', async () => {
    const server = await startServer(args)
    try {
      const { token } = (await api(server, 'POST', 'setup', { body: { secret: 'open-sesame', name: 'Ann' } })).json
      assert.equal((await api(server, 'HEAD', `assets/${name}`, { token })).status, 404)
      const refused = [
        [`${sha256Hex('other')}.png`, 400],
        [`${sha256Hex(bytes).toUpperCase()}.png`, 400],
        [`${sha256Hex(bytes)}.abcdefghijklm`, 400]
      ]
      for (const [wrong, status] of refused) {
        assert.equal((await api(server, 'PUT', `assets/${wrong}`, { token, raw: bytes })).status, status, wrong)
      }
      assert.equal((await api(server, 'PUT', `assets/${name}`, { token, raw: bytes })).status, 200)
      assert.equal((await api(server, 'HEAD', `assets/${name}`, { token })).status, 200)
      const read = await api(server, 'GET', `assets/${name}`, { token })
      assert.deepEqual(read.bytes, bytes)
      assert.equal(read.headers.get('content-type'), 'image/png')
    } finally {
      await server.stop()
    }
  })

  test('a server without asset support answers 404 to PUT', async () => {
    const server = await startServer([...args, '--no-assets', '--invitation-status', 'none', '--web-shares', 'none'])
    try {
      const { token } = (await api(server, 'POST', 'setup', { body: { secret: 'open-sesame', name: 'Ann' } })).json
      assert.equal((await api(server, 'PUT', `assets/${name}`, { token, raw: bytes })).status, 404)
      assert.deepEqual((await api(server, 'GET', 'health')).json, { ok: true })
    } finally {
      await server.stop()
    }
  })
})
