// The official TypeScript SDK's Streamable HTTP server with one tool,
// storybook_list_stories, filtering a Storybook index in plain JavaScript as
// a server written on the SDK would: "<id> <title> <name>" lower-cased and
// searched for the trimmed, lower-cased query, one page in id order.
// Usage: node sdk-story-listing-server.mjs <index.json>
// Prints the port listened on (127.0.0.1) as one line, then serves until killed.
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const index = JSON.parse(readFileSync(process.argv[2], "utf8"));
const stories = Object.values(index.entries);
const transports = new Map();

function listing({ query = "", offset = 0, limit = 100 }) {
  const wanted = String(query).trim().toLowerCase();
  const matched = stories.filter(
    (story) => !wanted || `${story.id} ${story.title} ${story.name}`.toLowerCase().includes(wanted),
  );
  matched.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const from = Math.max(0, offset);
  const page = matched.slice(from, from + Math.min(Math.max(limit, 1), 200)).map((story) => ({
    componentPath: story.componentPath,
    id: story.id,
    importPath: story.importPath,
    name: story.name,
    title: story.title,
  }));
  return JSON.stringify({
    hasMore: from + page.length < matched.length,
    matched: matched.length,
    offset: from,
    stories: page,
    total: stories.length,
  });
}

async function newSession() {
  const server = new Server({ name: "sdk-story-listing", version: "1.0.0" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({
    tools: [{ name: "storybook_list_stories", inputSchema: { type: "object" } }],
  }));
  server.setRequestHandler(CallToolRequestSchema, async (request) => ({
    content: [{ type: "text", text: listing(request.params.arguments ?? {}) }],
  }));
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: () => randomUUID(),
    enableJsonResponse: true,
    onsessioninitialized: (id) => transports.set(id, transport),
  });
  await server.connect(transport);
  return transport;
}

const http = createServer(async (request, response) => {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  const body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString("utf8")) : undefined;
  const sessionId = request.headers["mcp-session-id"];
  const transport = sessionId ? transports.get(sessionId) : await newSession();
  if (!transport) {
    response.writeHead(404).end();
    return;
  }
  await transport.handleRequest(request, response, body);
});

http.listen(0, "127.0.0.1", () => {
  process.stdout.write(`${http.address().port}\n`);
});
