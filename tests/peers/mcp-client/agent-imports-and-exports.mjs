// An agent that brings a local image into a Morvex canvas and exports an HTML
// frame as a self-contained file, through a Morvex MCP endpoint with the
// official SDK client; prints every answer as one JSON object.
// Usage: node agent-imports-and-exports.mjs http://127.0.0.1:<port>/mcp <image file> <export path>
// The document's first item must be an HTML frame.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, imagePath, exportPath] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-files-e2e", version: "1.0.0" });
await client.connect(transport);

const report = {};
const call = async (step, name, args = {}) => {
  report[step] = await client.callTool({ name, arguments: args });
  return report[step];
};

await call("import", "canvas_import_image", { path: imagePath });
await call("notAnImage", "canvas_import_image", { path: exportPath + ".missing.png" });
const state = JSON.parse((await call("state", "canvas_get_state")).content[0].text);
const itemId = state.items[0].id;
await call("export", "canvas_export_html", { itemId, path: exportPath });
await call("exportWithoutPath", "canvas_export_html", { itemId });

await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
