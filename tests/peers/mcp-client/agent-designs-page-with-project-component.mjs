// An agent that designs a page with one of its project's own TypeScript
// components through a Morvex MCP endpoint with the official SDK client;
// prints every answer as one JSON object and saves the page's screenshot.
// Usage: node agent-designs-page-with-project-component.mjs http://127.0.0.1:<port>/mcp <project folder> <screenshot path>
import { writeFileSync } from "node:fs";
import { connectDesignPageAgent, finish, prepareDesignPages, screenshotPage, text } from "./design-page-agent.mjs";

const [endpoint, project, screenshotPath] = process.argv.slice(2);
const agent = await connectDesignPageAgent(endpoint, "morvex-project-component-agent-e2e");
const { report, call } = agent;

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

await prepareDesignPages(agent, project);
await call("add", "canvas_add_design_page", { title: "Project component", source, width: 640, height: 400 });
// A page that saved but failed its check names its itemId in the message.
const itemId = /"itemId":"([0-9A-Fa-f-]{36})"|itemId ([0-9A-Fa-f-]{36})/.exec(text(report.add))?.slice(1).find(Boolean);
if (itemId) {
  const shot = await screenshotPage(agent, itemId);
  const base64 = shot.content?.find((block) => block.type === "image")?.data ?? "";
  if (base64) writeFileSync(screenshotPath, Buffer.from(base64, "base64"));
  report.screenshot = { isError: Boolean(shot.isError), text: shot.isError ? text(shot) : undefined };
  if (shot.isError || report.add.isError) await call("diagnostics", "canvas_get_preview_diagnostics", { itemId });
}
await finish(agent);
