// The official TypeScript SDK's own Streamable HTTP server, answering the
// same tool list and the same canvas state as a Morvex endpoint, so the two
// can be measured side by side. Sessions as Morvex keeps them; JSON answers,
// no event streams.
// Usage: node sdk-reference-server.mjs <fixture.json>
// The fixture holds {"tools": [...], "stateText": "..."}. Prints the port
// listened on (127.0.0.1) as one line, then serves until killed.
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const fixture = JSON.parse(readFileSync(process.argv[2], "utf8"));
const transports = new Map();

async function newSession() {
  const server = new Server({ name: "sdk-reference", version: "1.0.0" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: fixture.tools }));
  server.setRequestHandler(CallToolRequestSchema, async () => ({
    content: [{ type: "text", text: fixture.stateText }],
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
