// An agent that builds and edits an HTML frame through a Morvex MCP endpoint
// with the official SDK client; prints every answer as one JSON object.
// Usage: node agent-edits-html-frame.mjs http://127.0.0.1:<port>/mcp build
//        node agent-edits-html-frame.mjs http://127.0.0.1:<port>/mcp arrange <frame id> <node id> <parent id>
//        node agent-edits-html-frame.mjs http://127.0.0.1:<port>/mcp race <frame id>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, mode, frameId, nodeId, parentId] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-html-agent-e2e", version: "1.0.0" });
await client.connect(transport);

const report = {};
const call = async (step, name, args = {}) => {
  report[step] = await client.callTool({ name, arguments: args });
  return report[step];
};
// A retryable refusal (the frame changed while the edit was made, as when its
// live page stores itself meanwhile) is tried again, as the error tells an agent to.
const callRetrying = async (step, name, args) => {
  for (let attempt = 0; attempt < 5; attempt++) {
    const result = await call(step, name, args);
    if (!result.isError || !/"retryable":true/.test(result.content?.[0]?.text ?? "")) return result;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return report[step];
};
const json = (result) => {
  try {
    return JSON.parse(result.content[0].text);
  } catch {
    return null;
  }
};

if (mode === "build") {
  const html =
    '<!doctype html><html><head><style>body{margin:0} #card{position:absolute;left:40px;top:120px;' +
    'width:300px;height:160px;background:#eee} #box{position:absolute;left:380px;top:120px;width:180px;' +
    'height:160px;background:#ccd}</style></head><body><main data-morvex-design-root>' +
    '<h1 id="title">Before</h1><div id="card"><p id="note">Note</p></div><div id="box"></div>' +
    "</main></body></html>";
  const added = json(
    await call("add", "canvas_add_html", { html, title: "Agent frame", x: 80, y: 80, width: 640, height: 360, includeOutline: true }),
  );
  const itemId = added?.itemId;
  if (itemId) {
    // The receipt brings a picture of the whole frame after the edit.
    await callRetrying("text", "canvas_edit_node", { itemId, selector: "#title", operation: "text", text: "After", screenshot: true });
    await callRetrying("batch", "canvas_edit_nodes", {
      itemId,
      updates: [
        { selector: "#note", operation: "styles", styles: { color: "rgb(200, 0, 0)" } },
        { selector: "#box", operation: "rename", name: "Drop box" },
      ],
    });
    // The second update names nothing: the whole batch is rolled back.
    await callRetrying("rolledBack", "canvas_edit_nodes", {
      itemId,
      updates: [
        { selector: "#title", operation: "text", text: "Never" },
        { selector: "#missing", operation: "delete" },
      ],
    });
  }
} else if (mode === "race") {
  // The person renames the frame while the agent's edit is being made: the
  // edit, made against the frame as it was, must not land. Tried a few times
  // in case the edit finishes before the rename arrives.
  report.attempts = [];
  for (let attempt = 0; attempt < 5; attempt++) {
    const [edit, rename] = await Promise.all([
      client.callTool({ name: "canvas_edit_node", arguments: { itemId: frameId, selector: "#title", operation: "text", text: `Race ${attempt}` } }),
      client.callTool({ name: "canvas_update_html", arguments: { itemId: frameId, title: `Renamed ${attempt}` } }),
    ]);
    report.attempts.push({ text: `Race ${attempt}`, edit, rename });
    if (edit.isError) break;
  }
} else {
  await call("loose", "canvas_add_node", { kind: "text", text: "Loose note", x: 900, y: 80 });
  await call("insert", "canvas_add_node", { kind: "shape", parentId: frameId, fill: "#00AA00", x: 10, y: 10, width: 20, height: 20 });
  await call("reparent", "canvas_reparent_node", { frameId, nodeId, parentId });
  await call("rename", "canvas_update_html", { itemId: frameId, title: "Renamed by agent" });
}
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
