// The workspace itself: members and their session tokens, invitations and
// device links, documents, assets and web shares. Everything lives in memory.
// Operations throw a Refusal, which the HTTP layer turns into {"error": text}.
import { createHash, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto'
import { ServerDocument } from './crdt.mjs'

export class Refusal extends Error {
  constructor (status, message) {
    super(message)
    this.status = status
  }
}

const DAY = 24 * 60 * 60 * 1000
const INVITATION_LIFETIME = 7 * DAY
const INVITATION_USES = 25
const DEVICE_LINK_LIFETIME = 10 * 60 * 1000

export const ASSET_NAME = /^[a-f0-9]{64}(\.[a-z0-9]{1,12})?$/
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/

export const sha256Hex = data => createHash('sha256').update(data).digest('hex')
export const isUuid = text => typeof text === 'string' && UUID.test(text)

// Compares secrets without telling by timing how much of them matched.
function sameSecret (given, expected) {
  if (typeof given !== 'string' || !expected) return false
  const a = createHash('sha256').update(given).digest()
  const b = createHash('sha256').update(expected).digest()
  return timingSafeEqual(a, b)
}

function requireText (body, key) {
  const value = body?.[key]
  if (typeof value !== 'string') throw new Refusal(400, `The request needs “${key}”.`)
  return value
}

function requireName (body) {
  const name = requireText(body, 'name').trim()
  if (!name) throw new Refusal(400, 'Enter your name to join this workspace.')
  return name
}

export class Workspace {
  constructor (options) {
    this.options = options
    this.name = options.name
    this.members = new Map() // lower-case id → {id, name, role}
    this.tokens = new Map() // token → member id
    this.invitations = new Map() // id → {id, code, hash, kind, member, expiresAt, usesLeft}
    this.documents = new Map() // upper-case id → ServerDocument (+ requests, webShare)
    this.assets = new Map() // name → Buffer
    this.ownerClaimed = false
    this.now = () => Date.now()
    for (const code of options.invitationCodes) this.addInvitation(code)
  }

  // --- members and sessions

  memberOf (authorization) {
    const match = /^Bearer (.+)$/.exec(authorization ?? '')
    const id = match && this.tokens.get(match[1])
    const member = id && this.members.get(id)
    if (!member) throw new Refusal(401, 'Your session for this workspace has ended. Join it again.')
    return member
  }

  requireOwner (member) {
    if (member.role !== 'owner') throw new Refusal(403, 'Only a workspace owner can do this.')
  }

  session (member) {
    const token = randomBytes(32).toString('hex')
    this.tokens.set(token, member.id)
    return { token, member: { ...member }, name: this.name }
  }

  addMember (name, role) {
    const member = { id: randomUUID(), name, role }
    this.members.set(member.id, member)
    return member
  }

  setup (body) {
    const secret = requireText(body, 'secret')
    const name = requireName(body)
    if (!sameSecret(secret, this.options.setupSecret)) throw new Refusal(403, 'This setup link isn’t valid for this workspace.')
    if (this.ownerClaimed) throw new Refusal(409, 'This workspace already has an owner. Ask them for an invitation.')
    this.ownerClaimed = true
    return this.session(this.addMember(name, 'owner'))
  }

  recover (body) {
    const secret = requireText(body, 'secret')
    const name = requireName(body)
    if (!sameSecret(secret, this.options.recoverySecret)) throw new Refusal(403, 'This recovery link isn’t valid for this workspace.')
    this.ownerClaimed = true
    return this.session(this.addMember(name, 'owner'))
  }

  join (body) {
    const code = requireText(body, 'invite')
    const name = requireName(body)
    const invitation = this.validInvitation(sha256Hex(code), ['invite', 'device'])
    if (!invitation) throw new Refusal(403, 'This invitation has expired or was withdrawn. Ask for a new one.')
    invitation.usesLeft -= 1
    if (invitation.kind === 'device') {
      const member = this.members.get(invitation.member)
      if (!member) throw new Refusal(403, 'This invitation has expired or was withdrawn. Ask for a new one.')
      return this.session(member)
    }
    return this.session(this.addMember(name, 'member'))
  }

  removeMember (caller, id) {
    this.requireOwner(caller)
    const member = this.members.get(id.toLowerCase())
    if (!member) throw new Refusal(404, 'This person isn’t a member of the workspace.')
    if (member.id === caller.id) throw new Refusal(409, 'You can’t remove yourself from the workspace.')
    this.members.delete(member.id)
    for (const [token, owner] of this.tokens) if (owner === member.id) this.tokens.delete(token)
    for (const [id, invitation] of this.invitations) if (invitation.member === member.id) this.invitations.delete(id)
    return member
  }

  memberList () {
    return [...this.members.values()].map(member => ({ ...member }))
  }

  // --- invitations and device links

  addInvitation (code, kind = 'invite', member = null) {
    const invitation = {
      id: randomUUID(),
      code,
      hash: sha256Hex(code),
      kind,
      member,
      expiresAt: this.now() + (kind === 'device' ? DEVICE_LINK_LIFETIME : INVITATION_LIFETIME),
      usesLeft: kind === 'device' ? 1 : INVITATION_USES
    }
    this.invitations.set(invitation.id, invitation)
    return invitation
  }

  validInvitation (hash, kinds = ['invite']) {
    for (const invitation of this.invitations.values()) {
      if (invitation.hash !== hash || !kinds.includes(invitation.kind)) continue
      if (invitation.usesLeft > 0 && invitation.expiresAt > this.now()) return invitation
    }
    return null
  }

  createInvitation (caller, kind, origin) {
    if (kind === 'invite') this.requireOwner(caller)
    const invitation = this.addInvitation(randomBytes(24).toString('base64url'), kind, kind === 'device' ? caller.id : null)
    return { id: invitation.id, url: `${origin}/#invite=${invitation.code}` }
  }

  withdrawInvitation (caller, id) {
    const invitation = this.invitations.get(id)
    if (!invitation) throw new Refusal(404, 'This invitation doesn’t exist any more.')
    if (caller.role !== 'owner' && invitation.member !== caller.id) throw new Refusal(403, 'Only a workspace owner can do this.')
    this.invitations.delete(id)
  }

  // --- documents

  document (id) {
    const document = this.documents.get(id.toUpperCase())
    if (!document) throw new Refusal(404, 'This canvas isn’t in the workspace.')
    return document
  }

  envelope (document, vector) {
    let state
    try {
      state = document.stateFor(vector)
    } catch {
      throw new Refusal(400, 'The state vector couldn’t be read.')
    }
    return { state, title: document.title, revision: document.revision }
  }

  // Applies one commit. A request id seen before for this document is not
  // applied again: the answer is the document as it is now. Returns
  // {envelope, change}, where change is the "changed" message for the other
  // connections (none for a repeated request).
  commit (id, body, { create, channel = 'http' }) {
    const update = requireText(body, 'update')
    const requestID = requireText(body, 'requestID')
    const responseVector = requireText(body, 'responseVector')
    if (!isUuid(id)) throw new Refusal(400, 'A canvas id is a UUID.')
    try {
      ServerDocument.checkVector(responseVector)
    } catch {
      throw new Refusal(400, 'The state vector couldn’t be read.')
    }
    let document = this.documents.get(id.toUpperCase())
    let created = false
    if (!document) {
      if (!create) throw new Refusal(404, 'This canvas isn’t in the workspace.')
      document = new ServerDocument(id.toUpperCase())
      document.requests = new Set()
      document.commits = { http: 0, live: 0 }
      document.webShare = null
      created = true
    }
    if (document.requests.has(requestID)) return { envelope: this.envelope(document, responseVector), change: null }
    try {
      document.merge(update)
    } catch {
      throw new Refusal(400, 'This change couldn’t be read.')
    }
    if (created) this.documents.set(document.id, document)
    document.requests.add(requestID)
    document.commits[channel] += 1
    const baseRevision = document.revision
    document.revision += 1
    const change = { type: 'changed', revision: document.revision, baseRevision, update }
    return { envelope: this.envelope(document, responseVector), change }
  }

  // The server's own edit of a document (a test hook): creates it if needed.
  edit (id, canvas) {
    let document = this.documents.get(id.toUpperCase())
    if (!document) {
      document = new ServerDocument(id.toUpperCase())
      document.requests = new Set()
      document.commits = { http: 0, live: 0 }
      document.webShare = null
      this.documents.set(document.id, document)
    }
    const baseRevision = document.revision
    const update = document.edit(canvas)
    document.revision += 1
    return { document, change: { type: 'changed', revision: document.revision, baseRevision, update } }
  }

  documentList () {
    return [...this.documents.values()].map(d => ({ id: d.id, title: d.title, revision: d.revision }))
  }

  // --- assets

  checkAssetName (name) {
    if (!ASSET_NAME.test(name)) throw new Refusal(400, 'This isn’t the name of a workspace asset.')
  }

  putAsset (name, bytes) {
    this.checkAssetName(name)
    if (!this.options.assets) throw new Refusal(404, 'Not found.')
    if (sha256Hex(bytes) !== name.split('.')[0]) throw new Refusal(400, 'This image doesn’t match its name.')
    this.assets.set(name, bytes)
  }

  asset (name) {
    this.checkAssetName(name)
    const bytes = this.options.assets && this.assets.get(name)
    if (!bytes) throw new Refusal(404, 'This image isn’t in the workspace.')
    return bytes
  }

  // --- web shares

  publish (id, body, origin) {
    const document = this.document(id)
    if (body?.version !== 2) throw new Refusal(400, 'Update Morvex to publish web links to this workspace.')
    const title = requireText(body, 'title')
    const frames = body.frames
    if (!Array.isArray(frames) || frames.length < 1 || frames.length > 200) throw new Refusal(400, 'Web canvases support between 1 and 200 HTML frames.')
    for (const frame of frames) {
      const numbers = ['x', 'y', 'width', 'height'].every(k => Number.isFinite(frame?.[k]))
      const texts = ['title', 'html', 'pageTitle'].every(k => typeof frame?.[k] === 'string')
      if (!numbers || !texts || !isUuid(frame.id) || !isUuid(frame.pageID)) throw new Refusal(400, 'A frame of this web canvas is incomplete.')
    }
    if (body.preview !== undefined && (typeof body.preview !== 'string' || !body.preview.startsWith('data:image/png;base64,'))) throw new Refusal(400, 'The link preview must be a PNG image.')
    const token = document.webShare?.token ?? (randomUUID() + randomUUID()).toLowerCase()
    document.webShare = {
      token,
      title,
      frames,
      preview: body.preview ?? null,
      sourceFingerprint: typeof body.sourceFingerprint === 'string' ? body.sourceFingerprint : null,
      publishedAt: new Date(this.now()).toISOString()
    }
    return this.webShareRecord(document, origin)
  }

  webShareRecord (document, origin) {
    const share = document.webShare
    if (!share) return null
    const record = { token: share.token, publishedAt: share.publishedAt, url: `${origin}/view/${share.token}` }
    if (share.sourceFingerprint !== null) record.sourceFingerprint = share.sourceFingerprint
    return record
  }

  unpublish (id) {
    const document = this.document(id)
    const had = document.webShare !== null
    document.webShare = null
    return had
  }

  // The publication a share token names; withdrawn ones are gone.
  sharedCanvas (token) {
    for (const document of this.documents.values()) {
      if (document.webShare && document.webShare.token === token) return document.webShare
    }
    throw new Refusal(404, 'This web link was withdrawn or never existed.')
  }

  publishedFiles () {
    return [...this.documents.values()]
      .filter(d => d.webShare)
      .map(d => ({ fileID: d.id, title: d.webShare.title, token: d.webShare.token, publishedAt: d.webShare.publishedAt }))
  }
}
