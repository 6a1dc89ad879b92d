// Talks to a Morvex MCP endpoint with the official SDK client the way an
// agent does, and prints what it saw as one JSON object on standard output.
// Usage: node check-endpoint.mjs http://127.0.0.1:<port>/mcp <tool to call>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, unbuiltTool] = process.argv.slice(2);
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
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
