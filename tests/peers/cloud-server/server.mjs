// Loopback stand-in of the Morvex web origin and the cloud service it names,
// on one port: the desktop configuration, a sign-in page that seals the
// session the way the real page does, the authentication endpoints, the
// files and teams tables and the two database functions. Test code only.
//
//   node server.mjs [--port-file <file>]
//
// Prints "listening <port>" and writes the port to the file when given.
// Tests shape it through /__control (seed data, renewal answers) and read
// every request it received from /__control/log.

import { randomUUID, randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { seal } from './seal.mjs';

const anonKey = 'stand-in-anon-key';

const state = {
  users: new Map(),
  signInUser: null,
  sessions: new Map(), // access token → { userID, expiresAt }
  refreshTokens: new Map(), // refresh token → userID
  documents: [],
  teams: [],
  members: [],
  renewalStatus: 200,
  log: [],
};

function addUser(id = randomUUID(), email = `${id.slice(0, 8)}@example.com`) {
  state.users.set(id.toLowerCase(), { id: id.toLowerCase(), email });
  return id.toLowerCase();
}
state.signInUser = addUser();

const nowSeconds = () => Date.now() / 1000;

function issueSession(userID, lifetime = 3600) {
  const access = `access-${randomBytes(12).toString('hex')}`;
  const refresh = `refresh-${randomBytes(12).toString('hex')}`;
  const expiresAt = nowSeconds() + lifetime;
  state.sessions.set(access, { userID, expiresAt });
  state.refreshTokens.set(refresh, userID);
  return { access_token: access, refresh_token: refresh, expires_at: expiresAt };
}

function send(response, status, body, type = 'application/json') {
  const text = body === undefined ? '' : typeof body === 'string' && type !== 'application/json' ? body
    : JSON.stringify(body);
  response.writeHead(status, text ? { 'Content-Type': type } : {});
  response.end(text);
}

const sameID = (a, b) => typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();
const eq = (param) => (param && param.startsWith('eq.') ? param.slice(3) : null);
const inList = (param) => {
  const match = param && /^in\.\((.*)\)$/.exec(param);
  return match ? match[1].split(',').filter((v) => v) : null;
};

function authorizedUser(request) {
  if (request.headers.apikey !== anonKey) return null;
  const match = /^Bearer (.+)$/.exec(request.headers.authorization || '');
  const session = match && state.sessions.get(match[1]);
  if (!session || session.expiresAt <= nowSeconds()) return null;
  return session.userID;
}

function teamIDsOf(userID) {
  const ids = new Set(state.teams.filter((t) => sameID(t.owner_id, userID)).map((t) => t.id.toLowerCase()));
  for (const m of state.members) if (sameID(m.user_id, userID)) ids.add(m.team_id.toLowerCase());
  return ids;
}

function visibleDocuments(userID) {
  const teams = teamIDsOf(userID);
  return state.documents.filter((d) => sameID(d.owner_id, userID) || (d.team_id && teams.has(d.team_id.toLowerCase())));
}

function select(rows, columns) {
  const names = (columns || '').split(',').filter((c) => c);
  return rows.map((row) => Object.fromEntries(names.map((name) => [name, row[name]])));
}

async function handleSignInPage(url, response) {
  const desktopKey = url.searchParams.get('key');
  const attemptState = url.searchParams.get('state');
  const variant = url.searchParams.get('variant') || '';
  const lifetime = Number(url.searchParams.get('lifetime') || 3600);
  if (!desktopKey || !attemptState) return send(response, 400, { error: 'state and key are required' });
  const issued = issueSession(state.signInUser, lifetime);
  let session = issued;
  if (variant === 'expiresIn') session = { access_token: issued.access_token, refresh_token: issued.refresh_token, expires_in: lifetime };
  if (variant === 'expired') session = { ...issued, expires_at: nowSeconds() - 10 };
  const payload = await seal({ sessionText: JSON.stringify(session), desktopKey, state: attemptState, variant });
  // A browser would now be sent to this address; tests read it from the body.
  send(response, 200, `morvex-auth://complete#state=${encodeURIComponent(attemptState)}&payload=${payload}`, 'text/plain');
}

function handleControl(request, url, body, response) {
  if (url.pathname === '/__control/log') return send(response, 200, state.log);
  if (url.pathname === '/__control/session') {
    const data = JSON.parse(body || '{}');
    const userID = data.user_id ? data.user_id.toLowerCase() : state.signInUser;
    return send(response, 200, issueSession(userID, data.lifetime ?? 3600));
  }
  if (url.pathname === '/__control/state') {
    const data = JSON.parse(body || '{}');
    for (const user of data.users || []) addUser(user.id, user.email);
    if (data.signInUser) state.signInUser = addUser(data.signInUser);
    if (data.teams) state.teams = data.teams;
    if (data.members) state.members = data.members;
    if (data.documents) state.documents = data.documents;
    if (data.renewalStatus) state.renewalStatus = data.renewalStatus;
    return send(response, 200, { signInUser: state.signInUser, anonKey });
  }
  send(response, 404, { error: 'unknown control' });
}

function handleRest(request, url, body, response, userID) {
  const p = url.searchParams;
  if (request.method === 'GET' && url.pathname === '/rest/v1/desktop_documents') {
    let rows = visibleDocuments(userID);
    const id = eq(p.get('id'));
    if (id) rows = rows.filter((d) => sameID(d.id, id));
    if (p.get('order') === 'updated_at.desc') rows = [...rows].sort((a, b) => b.updated_at - a.updated_at);
    if (p.get('limit')) rows = rows.slice(0, Number(p.get('limit')));
    return send(response, 200, select(rows, p.get('select')));
  }
  if (request.method === 'GET' && url.pathname === '/rest/v1/team_members') {
    const user = eq(p.get('user_id'));
    const roles = inList(p.get('role')) || [];
    const rows = state.members.filter((m) => sameID(m.user_id, user) && roles.includes(m.role));
    return send(response, 200, select(rows, p.get('select')));
  }
  if (request.method === 'GET' && url.pathname === '/rest/v1/teams') {
    const owner = eq(p.get('owner_id'));
    const ids = inList(p.get('id'));
    let rows = [];
    if (owner) rows = state.teams.filter((t) => sameID(t.owner_id, owner));
    // One row per matching team, as a database filter answers.
    if (ids) rows = state.teams.filter((t) => ids.some((id) => sameID(id, t.id)));
    return send(response, 200, select(rows, p.get('select')));
  }
  if (request.method === 'POST' && url.pathname === '/rest/v1/rpc/desktop_create_document') {
    const args = JSON.parse(body);
    if (typeof args.p_title !== 'string' || typeof args.p_snapshot !== 'object' || args.p_snapshot === null)
      return send(response, 400, { code: '22023', message: 'bad arguments' });
    if (args.p_team_id && !teamIDsOf(userID).has(args.p_team_id.toLowerCase()))
      return send(response, 403, { code: '42501', message: 'not a member' });
    const id = randomUUID();
    state.documents.push({ id, title: args.p_title, revision: 0, snapshot: args.p_snapshot, owner_id: userID,
      team_id: args.p_team_id || null, updated_at: Date.now(), request_id: null });
    return send(response, 200, id);
  }
  if (request.method === 'POST' && url.pathname === '/rest/v1/rpc/desktop_save_document') {
    const args = JSON.parse(body);
    const document = visibleDocuments(userID).find((d) => sameID(d.id, args.p_document_id));
    if (!document) return send(response, 404, { code: 'P0002', message: 'no such document' });
    // A repeated request (its reply was lost) gets the revision it made.
    if (document.request_id && sameID(document.request_id, args.p_request_id))
      return send(response, 200, document.revision);
    if (document.revision !== args.p_expected_revision)
      return send(response, 409, { code: '40001', message: 'stale revision', details: 'secret server detail' });
    Object.assign(document, { title: args.p_title, snapshot: args.p_snapshot, revision: document.revision + 1,
      updated_at: Date.now(), request_id: args.p_request_id });
    return send(response, 200, document.revision);
  }
  send(response, 404, { code: 'PGRST202', message: 'not found' });
}

function handle(request, body, response) {
  const url = new URL(request.url, 'http://stand-in');
  if (url.pathname.startsWith('/__control')) return handleControl(request, url, body, response);
  state.log.push({ method: request.method, url: request.url, headers: request.headers, body });

  if (request.method === 'GET' && url.pathname === '/auth/desktop/config')
    return send(response, 200, { supabaseURL: `http://127.0.0.1:${server.address().port}`, anonKey });
  if (request.method === 'GET' && url.pathname === '/auth/desktop')
    return handleSignInPage(url, response).catch((error) => send(response, 500, { error: String(error) }));

  if (request.method === 'POST' && url.pathname === '/auth/v1/token') {
    if (request.headers.apikey !== anonKey || url.searchParams.get('grant_type') !== 'refresh_token')
      return send(response, 400, { error: 'invalid_request' });
    if (state.renewalStatus !== 200) return send(response, state.renewalStatus, { error: 'refused' });
    const refresh = JSON.parse(body || '{}').refresh_token;
    const userID = state.refreshTokens.get(refresh);
    if (!userID) return send(response, 400, { error: 'invalid_grant' });
    state.refreshTokens.delete(refresh);
    const issued = issueSession(userID);
    return send(response, 200, { access_token: issued.access_token, refresh_token: issued.refresh_token,
      expires_in: 3600, token_type: 'bearer' });
  }

  const userID = authorizedUser(request);
  if (!userID) return send(response, 401, { code: 'PGRST301', message: 'JWT expired' });
  if (request.method === 'GET' && url.pathname === '/auth/v1/user') return send(response, 200, state.users.get(userID));
  if (request.method === 'POST' && url.pathname === '/auth/v1/logout') {
    state.sessions.delete(/^Bearer (.+)$/.exec(request.headers.authorization)[1]);
    return send(response, 204);
  }
  return handleRest(request, url, body, response, userID);
}

const server = http.createServer((request, response) => {
  let body = '';
  request.setEncoding('utf8');
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    try {
      handle(request, body, response);
    } catch (error) {
      send(response, 500, `<html><body>${String(error)}</body></html>`, 'text/html');
    }
  });
});

server.listen(0, '127.0.0.1', () => {
  const port = server.address().port;
  const index = process.argv.indexOf('--port-file');
  if (index > 0) writeFileSync(process.argv[index + 1], String(port));
  console.log(`listening ${port}`);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
