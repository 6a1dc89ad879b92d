// An agent that builds a canvas from a project's stories through a Morvex MCP
// endpoint with the official SDK client; prints every answer as one JSON object.
// Usage: node agent-builds-canvas.mjs http://127.0.0.1:<port>/mcp build <project folder> <save path>
//        node agent-builds-canvas.mjs http://127.0.0.1:<port>/mcp stop
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, mode, project, savePath] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-agent-e2e", version: "1.0.0" });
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

if (mode === "stop") {
  await call("stop", "workspace_stop_storybook");
  await call("statusAfterStop", "workspace_status");
  await transport.terminateSession();
  await client.close();
  process.stdout.write(JSON.stringify(report));
  process.exit(0);
}

await call("connect", "workspace_connect", { rootPath: project });
await call("start", "workspace_start_storybook");
const listed = json(await call("list", "storybook_list_stories", { query: "button" }));
const stories = (listed && (listed.stories || listed.items)) || [];
const baseUrl = json(report.connect)?.storybookUrl ?? json(report.connect)?.storybookURL ?? "http://127.0.0.1:6006";
const added = [];
for (const story of stories.slice(0, 2)) {
  const result = await call(`add-${story.id}`, "canvas_add_story", { baseUrl, storyId: story.id });
  // "Added story with item id <UUID> to documentId <UUID>."
  const id = /item id ([0-9A-Fa-f-]{36})/.exec(result.content?.[0]?.text ?? "")?.[1];
  if (id) added.push(id);
}
await call("webpage", "canvas_add_webpage", { url: `${baseUrl}/iframe.html?id=layout-card--default&viewMode=story` });
if (added[0]) await call("update", "canvas_update_story", { itemId: added[0], args: { label: "From the agent" } });
await call("globals", "canvas_set_globals", { globals: { theme: "dark" } });
await call("fit", "canvas_fit_all");
await call("status", "workspace_status");
await call("outdated", "workspace_outdated");
await call("diff", "workspace_diff");
await call("state", "canvas_get_state");
await call("save", "canvas_save", { path: savePath });
report.added = added;
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
