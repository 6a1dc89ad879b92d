// An agent that looks into an HTML frame of the open document through a
// Morvex MCP endpoint with the official SDK client, creating nothing; prints
// every answer as one JSON object.
// Usage: node agent-reads-html-frame.mjs http://127.0.0.1:<port>/mcp <document id> <frame id>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, documentId, itemId] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-frame-reader-e2e", version: "1.0.0" });
await client.connect(transport);

const report = {};
const call = async (step, name, args = {}) => {
  report[step] = await client.callTool({ name, arguments: args });
  return report[step];
};
const json = (result) => {
  try {
    return JSON.parse(result.content[0].text);
  } catch {
    return null;
  }
};

// A frame still loading answers a retryable error; an agent asks again.
const retrying = async (step, name, args) => {
  for (let attempt = 0; attempt < 20; attempt++) {
    const result = await call(step, name, args);
    if (!result.isError || !/"retryable":true/.test(result.content?.[0]?.text ?? "")) return result;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return report[step];
};

const reference = `Please look at morvex://document/${documentId}/artboard/${itemId} for me.`;
await call("resolved", "canvas_resolve_reference", { reference });
await retrying("outline", "canvas_get_outline", { itemId });
const buttons = json(await retrying("buttons", "canvas_find_nodes", { itemId, role: "Button" }));
await retrying("query", "canvas_find_nodes", { itemId, query: "PRICING" });
const first = buttons?.nodes?.[0]?.nodeId;
if (first) await retrying("node", "canvas_get_node", { itemId, nodeId: first, maxBytes: 10 });
await call("ambiguous", "canvas_get_node", { itemId, selector: "button" });
await call("notAFrame", "canvas_get_outline", { itemId: documentId });
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
