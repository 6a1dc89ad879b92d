// Talks to a Morvex MCP endpoint with the official SDK client the way an
// agent does, and prints what it saw as one JSON object on standard output.
// Usage: node check-endpoint.mjs http://127.0.0.1:<port>/mcp <unbuilt tool> <save path>
// The document must hold at least two items; the first is moved, the move
// undone, the page laid out vertically and the document saved to <save path>.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, unbuiltTool, savePath] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-e2e", version: "1.0.0" });

await client.connect(transport);
const report = {
  serverInfo: client.getServerVersion(),
  instructions: client.getInstructions(),
  sessionId: transport.sessionId,
  protocolVersion: transport.protocolVersion,
};
report.ping = await client.ping();
report.tools = (await client.listTools()).tools;
report.documents = await client.callTool({ name: "documents_list", arguments: {} });
report.unbuilt = await client.callTool({ name: unbuiltTool, arguments: { itemId: "A1" } });

const call = (name, args = {}) => client.callTool({ name, arguments: args });
report.state = await call("canvas_get_state");
const itemId = JSON.parse(report.state.content[0].text).items[0].id;
report.frame = await call("canvas_update_frame", { itemId, x: 500, y: 600, width: 320, height: 240, title: "Moved" });
report.undo = await call("canvas_history", { action: "undo" });
report.stateAfterUndo = await call("canvas_get_state", { itemIds: [itemId] });
report.layout = await call("canvas_layout", { direction: "vertical", gap: 20 });
report.save = await call("canvas_save", { path: savePath });
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
