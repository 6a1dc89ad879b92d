// A stand-in ACP adapter that follows a script, for tests that need an agent
// to say exactly what a case needs: malformed lines, string ids, errors,
// silence or an early exit. Every line Morvex writes is appended to a log.
//
// MORVEX_SCRIPT names a JSON file {"start": [...], "rules": [...]}:
//   start  actions run once at launch
//   rules  tried in order for each received message; a rule matches by "on",
//          a request or notification method, or "answer" for a reply to one
//          of the stand-in's own requests. "times" limits how often it fires.
// Actions (all optional, run in this order): "stderr" text, "send" messages,
// "raw" lines written as they are, "reply" result or "error" object for the
// received request, "exit" code. In sent messages the text "$id:<method>" is
// replaced by the id of the last received request of that method.
// MORVEX_LOG names the file that receives each line Morvex wrote.
import { appendFileSync, readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const script = JSON.parse(readFileSync(process.env.MORVEX_SCRIPT, "utf8"));
const log = process.env.MORVEX_LOG;
const lastIds = {};
const fired = new Map();

function substitute(value) {
    if (typeof value === "string" && value.startsWith("$id:")) return lastIds[value.slice(4)];
    if (Array.isArray(value)) return value.map(substitute);
    if (value && typeof value === "object")
        return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, substitute(inner)]));
    return value;
}

function write(line) {
    process.stdout.write(line + "\n");
}

function perform(actions, message) {
    if (actions.stderr) process.stderr.write(actions.stderr);
    for (const sent of actions.send ?? []) write(JSON.stringify({ jsonrpc: "2.0", ...substitute(sent) }));
    for (const line of actions.raw ?? []) write(line);
    if (message && "reply" in actions) write(JSON.stringify({ jsonrpc: "2.0", id: message.id, result: actions.reply }));
    if (message && "error" in actions) write(JSON.stringify({ jsonrpc: "2.0", id: message.id, error: actions.error }));
    if ("exit" in actions) process.exit(actions.exit);
}

perform(script.start ?? {}, null);

const lines = createInterface({ input: process.stdin });
lines.on("line", (line) => {
    if (log) appendFileSync(log, line + "\n");
    let message;
    try {
        message = JSON.parse(line);
    } catch {
        return;
    }
    const key = typeof message.method === "string" ? message.method : "answer";
    if (key !== "answer" && message.id !== undefined) lastIds[key] = message.id;
    const index = (script.rules ?? []).findIndex(
        (rule, i) => rule.on === key && (rule.times === undefined || (fired.get(i) ?? 0) < rule.times),
    );
    if (index < 0) return;
    fired.set(index, (fired.get(index) ?? 0) + 1);
    perform(script.rules[index], key === "answer" ? null : message);
});
lines.on("close", () => process.exit(0));
