// The official TypeScript SDK's own Streamable HTTP server, answering the
// same tool list and the same canvas state as a Morvex endpoint, so the two
// can be measured side by side. Sessions as Morvex keeps them; JSON answers,
// no event streams.
// Usage: node sdk-reference-server.mjs <fixture.json>
// The fixture holds {"tools": [...], "stateText": "..."}. Prints the port
// listened on (127.0.0.1) as one line, then serves until killed.
import { readFileSync } from "node:fs";
import { serveSdkSessions } from "./sdk-session-server.mjs";

const fixture = JSON.parse(readFileSync(process.argv[2], "utf8"));

serveSdkSessions("sdk-reference", {
  listTools: () => fixture.tools,
  callTool: () => fixture.stateText,
});
