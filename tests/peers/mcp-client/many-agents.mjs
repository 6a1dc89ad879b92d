// Many agents at once, each with the official SDK client: all connect
// (initialize) together, then each lists the tools and calls one tool, and
// closes. Prints {"served": n, "failed": n, "seconds": s, "firstFailure": "..."}
// as one line.
// Usage: node many-agents.mjs http://127.0.0.1:<port>/mcp <agents> [tool]
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, count, tool = "canvas_get_state"] = process.argv.slice(2);
const agents = Number(count);

async function agent(index) {
  const transport = new StreamableHTTPClientTransport(new URL(endpoint));
  const client = new Client({ name: `agent-${index}`, version: "1.0.0" });
  try {
    await client.connect(transport);
    await client.listTools();
    const result = await client.callTool({ name: tool, arguments: {} });
    if (result.isError) throw new Error(`${tool} failed: ${JSON.stringify(result.content)}`);
    return null;
  } catch (error) {
    const cause = error?.cause?.code ?? error?.cause?.message;
    return String(error?.message ?? error) + (cause ? ` (${cause})` : "");
  } finally {
    await client.close().catch(() => {});
  }
}

const started = performance.now();
const outcomes = await Promise.all(Array.from({ length: agents }, (_, index) => agent(index)));
const failures = outcomes.filter((outcome) => outcome !== null);
process.stdout.write(
  JSON.stringify({
    served: agents - failures.length,
    failed: failures.length,
    seconds: (performance.now() - started) / 1000,
    firstFailure: failures[0] ?? null,
  }) + "\n",
);
