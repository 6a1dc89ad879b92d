// An agent that starts its project's Storybook through a Morvex MCP endpoint
// with the official SDK client, under a request time limit, and then follows
// the start; prints every answer (or the client's failure) as one JSON object.
// Usage: node agent-starts-storybook.mjs http://127.0.0.1:<port>/mcp <request limit in ms>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, limit] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-storybook-agent-e2e", version: "1.0.0" });
await client.connect(transport);

const report = {};
try {
  report.start = await client.callTool({ name: "workspace_start_storybook", arguments: {} }, undefined, {
    timeout: Number(limit),
  });
} catch (error) {
  report.startFailure = String(error?.message ?? error);
}
report.status = await client.callTool({ name: "workspace_status", arguments: {} });
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
