// The live socket of each document: "ready" on connecting, commits answered
// with "ack" or "commit-error", accepted changes sent on as "changed",
// "presence" whenever the connections change, activity and cursors relayed
// with the sender's member, and refusals of artboards another person holds.
import { randomUUID } from 'node:crypto'
import { WebSocketServer } from 'ws'
import { Refusal, isUuid } from './workspace.mjs'

const LIVE_PATH = /^\/documents\/([^/]+)\/live$/

export class LiveHub {
  constructor (workspace, options) {
    this.workspace = workspace
    this.options = options
    this.connections = new Map() // document id → Map(connection id → connection)
    this.sockets = new WebSocketServer({ noServer: true })
  }

  // Takes an HTTP upgrade request; answers it with a refusal unless it names
  // a document of the workspace and carries a member's token.
  upgrade (request, socket, head) {
    const path = new URL(request.url, 'http://stand-in').pathname
    const match = LIVE_PATH.exec(path)
    let member, documentID
    try {
      if (!match) throw new Refusal(404, 'Not found.')
      member = this.workspace.memberOf(request.headers.authorization)
      documentID = decodeURIComponent(match[1]).toUpperCase()
      if (!isUuid(documentID)) throw new Refusal(404, 'This canvas isn’t in the workspace.')
      this.workspace.document(documentID)
    } catch (error) {
      const status = error instanceof Refusal ? error.status : 500
      const body = JSON.stringify({ error: error.message })
      socket.end(`HTTP/1.1 ${status} Refused\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`)
      return
    }
    const protocol = Number.parseInt(request.headers['x-morvex-live-protocol'] ?? '1', 10)
    this.sockets.handleUpgrade(request, socket, head, ws => this.open(ws, member, documentID, protocol))
  }

  open (ws, member, documentID, clientProtocol) {
    const connection = {
      id: randomUUID().toUpperCase(),
      ws,
      member,
      documentID,
      clientProtocol: Number.isFinite(clientProtocol) ? clientProtocol : 1,
      projectConnected: undefined,
      branch: undefined,
      interaction: null
    }
    if (!this.connections.has(documentID)) this.connections.set(documentID, new Map())
    this.connections.get(documentID).set(connection.id, connection)
    const document = this.workspace.document(documentID)
    this.send(connection, { type: 'ready', liveProtocol: this.options.liveProtocol, connection: connection.id, revision: document.revision })
    this.sendPresence(documentID)
    // Some message at least this often, even to a client that does not ping.
    const keepAlive = setInterval(() => this.send(connection, { type: 'pong' }), this.options.keepAliveMs)
    keepAlive.unref()
    ws.on('message', (data, isBinary) => this.receive(connection, data, isBinary))
    ws.on('close', () => {
      clearInterval(keepAlive)
      const peers = this.connections.get(documentID)
      peers?.delete(connection.id)
      if (peers?.size === 0) this.connections.delete(documentID)
      this.sendPresence(documentID)
    })
    ws.on('error', () => ws.terminate())
  }

  send (connection, message) {
    if (connection.ws.readyState === connection.ws.OPEN) connection.ws.send(JSON.stringify(message))
  }

  peers (documentID) {
    return [...(this.connections.get(documentID)?.values() ?? [])]
  }

  memberObject (connection) {
    const member = { connection: connection.id, name: connection.member.name, id: connection.member.id }
    if (connection.projectConnected !== undefined) member.projectConnected = connection.projectConnected
    if (connection.branch !== undefined) member.branch = connection.branch
    return member
  }

  sendPresence (documentID) {
    const peers = this.peers(documentID)
    const members = peers.map(peer => this.memberObject(peer))
    for (const peer of peers) this.send(peer, { type: 'presence', members })
  }

  // Sends an accepted change to every connection of the document but `except`.
  broadcastChange (documentID, change, except = null) {
    for (const peer of this.peers(documentID)) if (peer !== except) this.send(peer, change)
  }

  // Ends the live connections of a removed member.
  disconnectMember (memberID) {
    for (const peers of this.connections.values()) {
      for (const peer of peers.values()) if (peer.member.id === memberID) peer.ws.close(4001, 'removed')
    }
  }

  receive (connection, data, isBinary) {
    let message
    try {
      message = JSON.parse(isBinary ? Buffer.from(data).toString('utf8') : data.toString())
    } catch {
      return
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message) || typeof message.type !== 'string') return
    // The member may have been removed since the socket opened.
    if (!this.workspace.members.has(connection.member.id)) return connection.ws.close(4001, 'removed')
    switch (message.type) {
      case 'ping': return this.send(connection, { type: 'pong' })
      case 'commit': return this.commit(connection, message)
      case 'activity': return this.activity(connection, message)
      case 'cursor': return this.cursor(connection, message)
      case 'project': return this.project(connection, message)
    }
  }

  commit (connection, message) {
    const requestID = typeof message.requestID === 'string' ? message.requestID : null
    if (requestID === null) return
    if (this.options.liveProtocol < 2) {
      return this.send(connection, { type: 'commit-error', requestID, error: 'This workspace takes changes over HTTP only.' })
    }
    try {
      if (typeof message.documentID !== 'string' || message.documentID.toUpperCase() !== connection.documentID) {
        throw new Refusal(400, 'This change belongs to another canvas.')
      }
      const { envelope, change } = this.workspace.commit(connection.documentID, message, { create: false, channel: 'live' })
      this.send(connection, { type: 'ack', requestID, ...envelope })
      if (change) this.broadcastChange(connection.documentID, change, connection)
    } catch (error) {
      this.send(connection, { type: 'commit-error', requestID, error: error.message })
    }
  }

  // Who else holds the node an interaction is about, if anyone.
  holder (connection, id) {
    for (const peer of this.peers(connection.documentID)) {
      if (peer.member.id !== connection.member.id && peer.interaction?.id === id) return peer
    }
    return null
  }

  activity (connection, message) {
    const relayed = { ...message }
    delete relayed.member
    const interaction = message.interaction
    connection.interaction = null
    if (interaction && typeof interaction === 'object' && typeof interaction.id === 'string') {
      const id = interaction.id.toUpperCase()
      const holder = this.holder(connection, id)
      if (holder) {
        this.send(connection, { type: 'interaction-denied', id, name: holder.member.name })
        delete relayed.interaction
      } else {
        connection.interaction = { id }
      }
    }
    relayed.member = this.memberObject(connection)
    for (const peer of this.peers(connection.documentID)) if (peer !== connection) this.send(peer, relayed)
  }

  cursor (connection, message) {
    if (!Number.isFinite(message.x) || !Number.isFinite(message.y)) return
    const relayed = { type: 'cursor', member: this.memberObject(connection), x: message.x, y: message.y }
    for (const peer of this.peers(connection.documentID)) if (peer !== connection) this.send(peer, relayed)
  }

  project (connection, message) {
    if (typeof message.projectConnected !== 'boolean') return
    const branch = typeof message.branch === 'string' ? message.branch : undefined
    if (connection.projectConnected === message.projectConnected && connection.branch === branch) return
    connection.projectConnected = message.projectConnected
    connection.branch = branch
    this.sendPresence(connection.documentID)
  }

  connectionList (documentID) {
    return this.peers(documentID.toUpperCase()).map(peer => ({ connection: peer.id, member: { ...peer.member } }))
  }

  close () {
    for (const peers of this.connections.values()) for (const peer of peers.values()) peer.ws.terminate()
    this.sockets.close()
  }
}
