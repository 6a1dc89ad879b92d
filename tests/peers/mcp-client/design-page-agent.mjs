// What the agents that design pages through a Morvex MCP endpoint share: an
// SDK client whose every answer lands in one report, a Storybook started and
// design pages prepared, and a screenshot of a page once it has drawn.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

export const text = (result) => result?.content?.[0]?.text ?? "";

export async function connectDesignPageAgent(endpoint, name) {
  const transport = new StreamableHTTPClientTransport(new URL(endpoint));
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport);
  const report = {};
  // Design pages take a start, a source check, an index wait and a render,
  // so the default request time limit of the SDK is too short.
  const call = async (step, name, args = {}) => {
    report[step] = await client.callTool({ name, arguments: args }, undefined, { timeout: 120000 });
    return report[step];
  };
  return { client, transport, report, call };
}

export async function prepareDesignPages({ report, call }, project) {
  await call("connect", "workspace_connect", { rootPath: project });
  await call("start", "workspace_start_storybook");
  // A start longer than the endpoint waits is answered as still going on; the agent asks again.
  for (let attempt = 0; attempt < 10 && /is starting/.test(text(report.start)); attempt++)
    await call("start", "workspace_start_storybook");
  await call("prepare", "workspace_prepare_design_pages");
}

// The picture an agent checks its page with: asked again while the page is
// still drawing.
export async function screenshotPage({ client }, itemId) {
  let shot;
  for (let attempt = 0; attempt < 5; attempt++) {
    shot = await client.callTool({ name: "canvas_get_screenshot", arguments: { itemId, waitForSelector: "main button", timeoutSeconds: 20 } });
    if (!shot.isError || !/"retryable":true/.test(text(shot))) break;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return shot;
}

export async function finish({ client, transport, report, call }) {
  await call("stop", "workspace_stop_storybook");
  await transport.terminateSession();
  await client.close();
  process.stdout.write(JSON.stringify(report));
}
