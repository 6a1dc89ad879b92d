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
// A start longer than the endpoint waits is answered as still going on; the agent asks again.
for (let attempt = 0; attempt < 10 && /is starting/.test(report.start?.content?.[0]?.text ?? ""); attempt++)
  await call("start", "workspace_start_storybook");
const listed = json(await call("list", "storybook_list_stories", { query: "button" }));
const stories = (listed && (listed.stories || listed.items)) || [];
const baseUrl = json(report.connect)?.storybookUrl ?? json(report.connect)?.storybookURL ?? "http://127.0.0.1:6006";
const added = [];
// Placed side by side, as an agent arranging a canvas would.
for (const [index, story] of stories.slice(0, 2).entries()) {
  const result = await call(`add-${story.id}`, "canvas_add_story", { baseUrl, storyId: story.id, x: 80 + index * 480, y: 80 });
  // "Added story with item id <UUID> to documentId <UUID>."
  const id = /item id ([0-9A-Fa-f-]{36})/.exec(result.content?.[0]?.text ?? "")?.[1];
  if (id) added.push(id);
}
await call("webpage", "canvas_add_webpage", { url: `${baseUrl}/iframe.html?id=layout-card--default&viewMode=story`, x: 80, y: 520 });
if (added[0]) await call("update", "canvas_update_story", { itemId: added[0], args: { label: "From the agent" } });
await call("globals", "canvas_set_globals", { globals: { theme: "dark" } });
await call("fit", "canvas_fit_all");
if (added[0]) {
  // The screenshot of a placed story, as the agent receives it: a PNG, read back here.
  // A story still settling its size answers a retryable conflict; an agent asks again.
  let shot;
  for (let attempt = 0; attempt < 5; attempt++) {
    shot = await client.callTool({ name: "canvas_get_screenshot", arguments: { itemId: added[0] } });
    if (!shot.isError || !/"retryable":true/.test(shot.content?.[0]?.text ?? "")) break;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  const image = shot.content?.find((block) => block.type === "image");
  const base64 = image?.data ?? json(shot)?.imageBase64 ?? "";
  const bytes = Buffer.from(base64, "base64");
  const isPng = bytes.length > 24 && bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  report.screenshot = {
    isError: Boolean(shot.isError),
    isPng,
    width: isPng ? bytes.readUInt32BE(16) : 0,
    height: isPng ? bytes.readUInt32BE(20) : 0,
    text: shot.isError ? shot.content?.[0]?.text : undefined,
  };
}
await call("status", "workspace_status");
await call("outdated", "workspace_outdated");
await call("diff", "workspace_diff");
await call("state", "canvas_get_state");
await call("save", "canvas_save", { path: savePath });
report.added = added;
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
