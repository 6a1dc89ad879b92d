// The official TypeScript SDK's Streamable HTTP server with one tool,
// storybook_list_stories, filtering a Storybook index in plain JavaScript as
// a server written on the SDK would: "<id> <title> <name>" lower-cased and
// searched for the trimmed, lower-cased query, one page in id order.
// Usage: node sdk-story-listing-server.mjs <index.json>
// Prints the port listened on (127.0.0.1) as one line, then serves until killed.
import { readFileSync } from "node:fs";
import { serveSdkSessions } from "./sdk-session-server.mjs";

const index = JSON.parse(readFileSync(process.argv[2], "utf8"));
const stories = Object.values(index.entries);

function listing({ query = "", offset = 0, limit = 100 }) {
  const wanted = String(query).trim().toLowerCase();
  const matched = stories.filter(
    (story) => !wanted || `${story.id} ${story.title} ${story.name}`.toLowerCase().includes(wanted),
  );
  matched.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const from = Math.max(0, offset);
  const page = matched.slice(from, from + Math.min(Math.max(limit, 1), 200)).map((story) => ({
    componentPath: story.componentPath,
    id: story.id,
    importPath: story.importPath,
    name: story.name,
    title: story.title,
  }));
  return JSON.stringify({
    hasMore: from + page.length < matched.length,
    matched: matched.length,
    offset: from,
    stories: page,
    total: stories.length,
  });
}

serveSdkSessions("sdk-story-listing", {
  listTools: () => [{ name: "storybook_list_stories", inputSchema: { type: "object" } }],
  callTool: listing,
});
