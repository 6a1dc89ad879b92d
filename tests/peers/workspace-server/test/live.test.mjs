// The stand-in's live socket as the app relies on it.
import assert from 'node:assert/strict'
import { once } from 'node:events'
import { after, before, describe, test } from 'node:test'
import WebSocket from 'ws'
import { LiveClient, api, canvas, newID, replica, startServer } from '../testing.mjs'

const args = ['--setup-secret', 'open-sesame', '--invite', 'team-code']

async function saveNew (server, token, title) {
  const id = newID()
  const mine = await replica()
  const first = mine.call({ action: 'edit', document: canvas(id, title, [[newID(), 'One']]), vector: '' })
  const reply = await api(server, 'PUT', `documents/${id}`, { token, body: { update: first.update, requestID: id, responseVector: '' } })
  assert.equal(reply.status, 200)
  return { id, mine, vector: first.vector }
}

describe('live socket', () => {
  let server, ann, bob
  before(async () => {
    server = await startServer(args)
    ann = (await api(server, 'POST', 'setup', { body: { secret: 'open-sesame', name: 'Ann' } })).json
    bob = (await api(server, 'POST', 'join', { body: { invite: 'team-code', name: 'Bob' } })).json
  })
  after(() => server.stop())

  test('is refused without a member’s token or for an unknown document', async () => {
    const { id } = await saveNew(server, ann.token, 'Refusals')
    const cases = [
      { id, token: 'nobody', status: 401 },
      { id: newID(), token: ann.token, status: 404 }
    ]
    for (const c of cases) {
      const ws = new WebSocket(`ws://127.0.0.1:${server.port}/documents/${c.id}/live`, { headers: { Authorization: `Bearer ${c.token}` } })
      const [, response] = await once(ws, 'unexpected-response')
      assert.equal(response.statusCode, c.status)
      response.resume()
      ws.on('error', () => {})
      ws.terminate()
    }
  })

  test('says ready, lists connections, answers pings and keeps others’ presence current', async () => {
    const { id } = await saveNew(server, ann.token, 'Presence')
    const first = await LiveClient.open(server, id, ann.token)
    const ready = await first.next('ready')
    assert.equal(ready.liveProtocol, 2)
    assert.equal(ready.revision, 1)
    assert.equal(typeof ready.connection, 'string')
    assert.deepEqual((await first.next('presence')).members, [{ connection: ready.connection, name: 'Ann', id: ann.member.id }])

    first.send('{"type":"ping"}')
    await first.next('pong')
    first.send('not json')
    first.send({ noType: true })

    const second = await LiveClient.open(server, id, bob.token)
    const bobReady = await second.next('ready')
    const both = await first.next('presence', m => m.members.length === 2)
    assert.deepEqual(both.members.map(m => m.name).sort(), ['Ann', 'Bob'])

    second.send({ type: 'project', projectConnected: true, branch: 'main' })
    const withProject = await first.next('presence', m => m.members.some(p => p.branch === 'main'))
    assert.deepEqual(withProject.members.find(m => m.connection === bobReady.connection),
      { connection: bobReady.connection, name: 'Bob', id: bob.member.id, projectConnected: true, branch: 'main' })

    await second.close()
    await first.next('presence', m => m.members.length === 1)
    await first.close()
  })

  test('acknowledges commits and sends them on as chained changes', async () => {
    const { id, mine, vector } = await saveNew(server, ann.token, 'Chain')
    const committer = await LiveClient.open(server, id, ann.token)
    const watcher = await LiveClient.open(server, id, bob.token)
    await committer.next('ready')
    await watcher.next('ready')

    let acknowledged = vector
    for (const [revision, title] of [[2, 'Chain 2'], [3, 'Chain 3']]) {
      const edit = mine.call({ action: 'edit', document: canvas(id, title), vector: acknowledged })
      const requestID = newID()
      committer.send({ type: 'commit', documentID: id, update: edit.update, requestID, responseVector: acknowledged })
      const ack = await committer.next('ack')
      assert.deepEqual({ ...ack, state: undefined }, { type: 'ack', requestID, revision, title, state: undefined })
      const changed = await watcher.next('changed')
      assert.deepEqual(changed, { type: 'changed', revision, baseRevision: revision - 1, update: edit.update })
      acknowledged = edit.vector
    }

    const refusals = [
      { type: 'commit', documentID: id, update: 'AQE=', requestID: newID(), responseVector: '' },
      { type: 'commit', documentID: newID(), update: '', requestID: newID(), responseVector: '' }
    ]
    for (const commit of refusals) {
      committer.send(commit)
      const refused = await committer.next('commit-error')
      assert.equal(refused.requestID, commit.requestID)
      assert.equal(typeof refused.error, 'string')
    }
    assert.equal((await api(server, 'GET', `documents/${id}`, { token: bob.token })).json.revision, 3)

    // A change saved over HTTP reaches live connections too.
    const edit = mine.call({ action: 'edit', document: canvas(id, 'Chain 4'), vector: acknowledged })
    await api(server, 'PUT', `documents/${id}`, { token: ann.token, body: { update: edit.update, requestID: newID(), responseVector: acknowledged } })
    assert.deepEqual(await watcher.next('changed'), { type: 'changed', revision: 4, baseRevision: 3, update: edit.update })
    await committer.close()
    await watcher.close()
  })

  test('relays activity and cursors with the sender, and refuses an artboard another person holds', async () => {
    const { id } = await saveNew(server, ann.token, 'Activity')
    const a = await LiveClient.open(server, id, ann.token)
    const b = await LiveClient.open(server, id, bob.token)
    const aReady = await a.next('ready')
    await b.next('ready')
    const item = newID()
    const activity = { type: 'activity', pageID: newID(), selection: [item], point: { x: 1, y: 2 }, interaction: { id: item, kind: 'move', frame: { x: 0, y: 0, width: 10, height: 10 } } }
    a.send({ ...activity, member: { name: 'Forged' } })
    const relayed = await b.next('activity')
    assert.deepEqual(relayed, { ...activity, member: { connection: aReady.connection, name: 'Ann', id: ann.member.id } })

    b.send({ ...activity, point: null })
    assert.deepEqual(await b.next('interaction-denied'), { type: 'interaction-denied', id: item, name: 'Ann' })
    const withoutInteraction = await a.next('activity')
    assert.equal(withoutInteraction.interaction, undefined)

    a.send({ type: 'activity', pageID: activity.pageID, selection: [], point: null })
    await b.next('activity')
    b.send({ ...activity, point: null })
    assert.deepEqual((await a.next('activity')).interaction, activity.interaction)

    a.send({ type: 'cursor', x: 5, y: 6 })
    assert.deepEqual(await b.next('cursor'), { type: 'cursor', member: { connection: aReady.connection, name: 'Ann', id: ann.member.id }, x: 5, y: 6 })
    await a.close()
    await b.close()
  })
})

test('a server of live protocol 1 takes no commits over the socket', async () => {
  const server = await startServer([...args, '--live-protocol', '1'])
  try {
    const ann = (await api(server, 'POST', 'setup', { body: { secret: 'open-sesame', name: 'Ann' } })).json
    const { id } = await saveNew(server, ann.token, 'Old')
    const client = await LiveClient.open(server, id, ann.token, '1')
    assert.equal((await client.next('ready')).liveProtocol, 1)
    client.send({ type: 'commit', documentID: id, update: '', requestID: 'r1', responseVector: '' })
    assert.equal((await client.next('commit-error')).requestID, 'r1')
    await client.close()
  } finally {
    await server.stop()
  }
})
