// Serves the official TypeScript SDK's Streamable HTTP server on 127.0.0.1,
// one SDK server per session as Morvex keeps them; JSON answers, no event
// streams. Prints the port listened on as one line, then serves until killed.
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

// listTools() answers tools/list; callTool(arguments) answers tools/call with
// the text of its one content item.
export function serveSdkSessions(name, { listTools, callTool }) {
  const transports = new Map();

  async function newSession() {
    const server = new Server({ name, version: "1.0.0" }, { capabilities: { tools: {} } });
    server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: listTools() }));
    server.setRequestHandler(CallToolRequestSchema, async (request) => ({
      content: [{ type: "text", text: callTool(request.params.arguments ?? {}) }],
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
}
