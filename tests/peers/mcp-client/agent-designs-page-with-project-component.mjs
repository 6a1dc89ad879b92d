// An agent that designs a page with one of its project's own TypeScript
// components through a Morvex MCP endpoint with the official SDK client;
// prints every answer as one JSON object and saves the page's screenshot.
// Usage: node agent-designs-page-with-project-component.mjs http://127.0.0.1:<port>/mcp <project folder> <screenshot path>
import { writeFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, project, screenshotPath] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "morvex-project-component-agent-e2e", version: "1.0.0" });
await client.connect(transport);

const report = {};
// A start, an index wait and a render take longer than the SDK's default limit.
const call = async (step, name, args = {}) => {
  report[step] = await client.callTool({ name, arguments: args }, undefined, { timeout: 120000 });
  return report[step];
};
const text = (result) => result?.content?.[0]?.text ?? "";

const source = [
  'import * as React from "react"',
  'import { Button } from "@morvex/project/src/components/Button/Button"',
  "",
  "export function Page() {",
  "  return (",
  "    <main style={{ minHeight: '100vh', margin: 0, padding: 40, background: 'rgb(255, 255, 255)' }}>",
  "      <Button style={{ width: 240, height: 120 }}>From the project</Button>",
  "    </main>",
  "  )",
  "}",
].join("\n");

await call("connect", "workspace_connect", { rootPath: project });
await call("start", "workspace_start_storybook");
// A start longer than the endpoint waits is answered as still going on; the agent asks again.
for (let attempt = 0; attempt < 10 && /is starting/.test(text(report.start)); attempt++)
  await call("start", "workspace_start_storybook");
await call("prepare", "workspace_prepare_design_pages");
await call("add", "canvas_add_design_page", { title: "Project component", source, width: 640, height: 400 });
// A page that saved but failed its check names its itemId in the message.
const itemId = /"itemId":"([0-9A-Fa-f-]{36})"|itemId ([0-9A-Fa-f-]{36})/.exec(text(report.add))?.slice(1).find(Boolean);
if (itemId) {
  let shot;
  for (let attempt = 0; attempt < 5; attempt++) {
    shot = await client.callTool({ name: "canvas_get_screenshot", arguments: { itemId, waitForSelector: "main button", timeoutSeconds: 20 } });
    if (!shot.isError || !/"retryable":true/.test(text(shot))) break;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  const base64 = shot.content?.find((block) => block.type === "image")?.data ?? "";
  if (base64) writeFileSync(screenshotPath, Buffer.from(base64, "base64"));
  report.screenshot = { isError: Boolean(shot.isError), text: shot.isError ? text(shot) : undefined };
  if (shot.isError || report.add.isError) await call("diagnostics", "canvas_get_preview_diagnostics", { itemId });
}
await call("stop", "workspace_stop_storybook");
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(report));
