// An agent that works through a canvas's open comments through a Morvex MCP
// endpoint with the official SDK client: lists the open ones, answers the
// first, resolves it, and lists again. Prints every answer as one JSON object.
// Usage: node agent-resolves-comments.mjs http://127.0.0.1:<port>/mcp
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-comments-e2e", version: "1.0.0" });
await client.connect(transport);

const report = {};
const call = async (step, name, args = {}) => {
  report[step] = await client.callTool({ name, arguments: args });
  return report[step];
};

const listed = JSON.parse((await call("open", "comments_list", { onlyOpen: true })).content[0].text);
const first = listed[0]?.comment?.id;
if (first) {
  await call("reply", "comments_reply", { commentId: first.toLowerCase(), text: "Spacing fixed in Card.tsx." });
  await call("resolve", "comments_resolve", { commentId: first });
}
await call("invalid", "comments_resolve", { commentId: "not-a-uuid" });
await call("emptyText", "comments_reply", { commentId: first ?? "", text: "" });
await call("openAfter", "comments_list", { onlyOpen: true });
await call("all", "comments_list");

await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
