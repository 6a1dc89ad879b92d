// An agent that writes a live design page importing the project's Button
// through a Morvex MCP endpoint with the official SDK client; prints every
// answer as one JSON object.
// Usage: node agent-designs-pages.mjs http://127.0.0.1:<port>/mcp <project folder> <screenshot path>
import { writeFileSync } from "node:fs";
import { connectDesignPageAgent, finish, prepareDesignPages, screenshotPage } from "./design-page-agent.mjs";

const [endpoint, project, screenshotPath] = process.argv.slice(2);
const agent = await connectDesignPageAgent(endpoint, "morvex-design-page-agent-e2e");
const { report, call } = agent;

const json = (result) => {
  try {
    return JSON.parse(result.content[0].text);
  } catch {
    return null;
  }
};
const page = (label) =>
  [
    'import * as React from "react"',
    'import { Button } from "@morvex/project/src/Button"',
    "",
    "export function Page() {",
    "  return (",
    "    <main style={{ minHeight: '100vh', margin: 0, padding: 40, background: 'rgb(10, 125, 59)' }}>",
    `      <Button label=${JSON.stringify(label)} primary />`,
    "    </main>",
    "  )",
    "}",
  ].join("\n");

await prepareDesignPages(agent, project);
// A page that does not compile is refused before anything is written.
await call("refusedAdd", "canvas_add_design_page", { title: "Broken", source: "export function Page( {" });
const added = json(await call("add", "canvas_add_design_page", { title: "Agent page", source: page("From the agent"), width: 640, height: 400 }));
const itemId = added?.itemId;
if (itemId) {
  await call("update", "canvas_update_design_page", { itemId, source: page("Updated by the agent") });
  await call("refusedUpdate", "canvas_update_design_page", { itemId, source: "export const = ;" });
  // The picture an agent checks its page with: the project's Button drawn on the page.
  const shot = await screenshotPage(agent, itemId);
  const image = shot.content?.find((block) => block.type === "image");
  const base64 = image?.data ?? json(shot)?.imageBase64 ?? "";
  if (base64) writeFileSync(screenshotPath, Buffer.from(base64, "base64"));
  report.screenshot = { isError: Boolean(shot.isError), text: shot.isError ? shot.content?.[0]?.text : undefined };
  // What the page showed instead, for the failure report.
  if (shot.isError) await call("diagnostics", "canvas_get_preview_diagnostics", { itemId });
}
// A page that compiles but throws is saved, but not reported as rendered.
await call("throwing", "canvas_add_design_page", { title: "Throws", source: "export function Page(): never {\n  throw new Error('Broken on purpose')\n}" });
await call("state", "canvas_get_state");
await finish(agent);
