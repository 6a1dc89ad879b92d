// A small ACP agent built on the official SDK, started by the e2e tests as the
// adapter executable. It has no model behind it: each prompt plays a fixed
// turn, so the tests can check every message Morvex sends and receives.
//
// Environment:
//   MORVEX_PEER_LOG       file that receives one JSON line per request seen
//   MORVEX_PEER_HTTP_MCP  "0" to say HTTP MCP servers are not supported
//   MORVEX_PEER_RESUME    "accept" (default), "reject" or "unsupported"
//
// A prompt with "move the selected frame" plays a canvas turn instead: the
// agent asks the canvas endpoint Morvex handed it (session/new's mcpServers)
// for the selection and moves its primary item to (640, 480).
import { appendFileSync } from "node:fs";
import { Readable, Writable } from "node:stream";
import * as acp from "@agentclientprotocol/sdk";

const logFile = process.env.MORVEX_PEER_LOG;
const supportsHttpMcp = process.env.MORVEX_PEER_HTTP_MCP !== "0";
const resumeMode = process.env.MORVEX_PEER_RESUME ?? "accept";

function record(method, params) {
    if (logFile) appendFileSync(logFile, JSON.stringify({ method, params }) + "\n");
}

// Per session: the chosen values and the way to end a waiting turn.
const sessions = new Map();

function sessionState(sessionId) {
    let state = sessions.get(sessionId);
    if (!state) {
        state = { model: "fast", effort: "medium", cancel: null };
        sessions.set(sessionId, state);
    }
    return state;
}

function configOptions(state) {
    return [
        {
            id: "model",
            name: "Model",
            category: "model",
            type: "select",
            currentValue: state.model,
            options: [
                { value: "fast", name: "Fast" },
                { value: "deep", name: "Deep" },
            ],
        },
        {
            id: "effort",
            name: "Thought level",
            category: "thought_level",
            type: "select",
            currentValue: state.effort,
            options: [
                { group: "basic", name: "Basic", options: [{ value: "low", name: "Low" }, { value: "medium", name: "Medium" }] },
                { group: "more", name: "More", options: [{ value: "high", name: "High" }] },
            ],
        },
    ];
}

function promptText(prompt) {
    return prompt.filter((block) => block.type === "text").map((block) => block.text).join("");
}

async function say(client, sessionId, text) {
    await client.notify(acp.methods.client.session.update, {
        sessionId,
        update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } },
    });
}

async function update(client, sessionId, value) {
    await client.notify(acp.methods.client.session.update, { sessionId, update: value });
}

// One MCP request over plain HTTP, as the connection guide describes it.
async function mcpRequest(server, headers, message) {
    const response = await fetch(server.url, {
        method: "POST",
        headers: { "Content-Type": "application/json", "MCP-Protocol-Version": "2025-06-18", ...headers },
        body: JSON.stringify(message),
    });
    const session = response.headers.get("Mcp-Session-Id");
    const body = await response.text();
    const answer = body.trim() ? JSON.parse(body) : {};
    if (answer.error) throw new Error(JSON.stringify(answer.error));
    return { session, result: answer.result ?? {} };
}

async function callCanvasTool(server, name, args) {
    const headers = {};
    for (const header of server.headers ?? []) headers[header.name] = header.value;
    const init = await mcpRequest(server, headers, {
        jsonrpc: "2.0",
        id: 1,
        method: "initialize",
        params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "morvex-test-agent", version: "1" } },
    });
    if (init.session) headers["Mcp-Session-Id"] = init.session;
    await mcpRequest(server, headers, { jsonrpc: "2.0", method: "notifications/initialized" });
    const { result } = await mcpRequest(server, headers, {
        jsonrpc: "2.0",
        id: 2,
        method: "tools/call",
        params: { name, arguments: args },
    });
    const text = (result.content ?? []).find((block) => block.type === "text")?.text ?? "{}";
    return result.structuredContent ?? JSON.parse(text);
}

// The canvas turn: the selection read and its primary item moved through
// the endpoint, each call shown as a tool row.
async function playCanvasTurn(client, state, sessionId) {
    const server = (state.mcpServers ?? []).find((candidate) => candidate.type === "http");
    if (!server) {
        await say(client, sessionId, "No canvas endpoint was given.");
        return { stopReason: "end_turn" };
    }
    await update(client, sessionId, {
        sessionUpdate: "tool_call",
        toolCallId: "canvas-1",
        title: "Move the selected frame",
        kind: "edit",
        status: "in_progress",
    });
    try {
        const selection = await callCanvasTool(server, "canvas_get_selection", {});
        const itemId = selection.primaryItemId;
        if (!itemId) throw new Error("nothing is selected");
        await callCanvasTool(server, "canvas_update_frame", { itemId, x: 640, y: 480 });
        await update(client, sessionId, { sessionUpdate: "tool_call_update", toolCallId: "canvas-1", status: "completed" });
        await say(client, sessionId, "Moved the frame to (640, 480).");
    } catch (failure) {
        await update(client, sessionId, { sessionUpdate: "tool_call_update", toolCallId: "canvas-1", status: "failed" });
        await say(client, sessionId, `The canvas refused: ${failure.message}`);
    }
    return { stopReason: "end_turn" };
}

// The turn a prompt asking to wait plays: it ends only when Morvex cancels it.
function waitForCancel(state) {
    return new Promise((resolve) => {
        state.cancel = () => resolve({ stopReason: "cancelled" });
    });
}

// The ordinary turn: a streamed reply, a tool call that asks permission, and
// a closing reply naming the option the user chose.
async function playTurn(client, sessionId, text) {
    for (const piece of ["Hello", " from", " the agent."]) await say(client, sessionId, piece);
    await update(client, sessionId, {
        sessionUpdate: "tool_call",
        toolCallId: "call-1",
        title: "Read file",
        kind: "read",
        status: "pending",
        content: [{ type: "content", content: { type: "text", text: "README.md" } }],
    });
    const answer = await client.request(acp.methods.client.session.requestPermission, {
        sessionId,
        toolCall: { toolCallId: "call-1", title: "Read file", kind: "read", rawInput: { command: "cat README.md" } },
        options: [
            { optionId: "allow", name: "Allow", kind: "allow_once" },
            { optionId: "reject", name: "Reject", kind: "reject_once" },
        ],
    });
    const chosen = answer.outcome.outcome === "selected" ? answer.outcome.optionId : "cancelled";
    await update(client, sessionId, {
        sessionUpdate: "tool_call_update",
        toolCallId: "call-1",
        status: chosen === "allow" ? "completed" : "failed",
    });
    await say(client, sessionId, `Done: ${chosen}.`);
    return { stopReason: text.includes("refuse") ? "refusal" : "end_turn" };
}

const app = acp
    .agent({ name: "morvex-test-agent" })
    .onRequest(acp.methods.agent.initialize, ({ params }) => {
        record("initialize", params);
        return {
            protocolVersion: acp.PROTOCOL_VERSION,
            agentCapabilities: {
                mcpCapabilities: { http: supportsHttpMcp },
                sessionCapabilities: resumeMode === "unsupported" ? {} : { resume: {} },
            },
            authMethods: [],
        };
    })
    .onRequest(acp.methods.agent.session.new, ({ params }) => {
        record("session/new", params);
        const sessionId = `session-${sessions.size + 1}-${process.pid}`;
        const state = sessionState(sessionId);
        state.mcpServers = params.mcpServers;
        return { sessionId, configOptions: configOptions(state) };
    })
    .onRequest(acp.methods.agent.session.resume, ({ params }) => {
        record("session/resume", params);
        if (resumeMode !== "accept") throw acp.RequestError.sessionNotFound(params.sessionId);
        const state = sessionState(params.sessionId);
        state.mcpServers = params.mcpServers;
        return { configOptions: configOptions(state) };
    })
    .onRequest(acp.methods.agent.session.setConfigOption, ({ params }) => {
        record("session/set_config_option", params);
        const state = sessionState(params.sessionId);
        if (params.configId === "model") state.model = params.value;
        if (params.configId === "effort") state.effort = params.value;
        return { configOptions: configOptions(state) };
    })
    .onRequest(acp.methods.agent.session.prompt, async ({ params, client }) => {
        record("session/prompt", params);
        const state = sessionState(params.sessionId);
        const text = promptText(params.prompt);
        if (text.includes("please wait")) return waitForCancel(state);
        if (text.includes("move the selected frame")) return playCanvasTurn(client, state, params.sessionId);
        return playTurn(client, params.sessionId, text);
    })
    .onNotification(acp.methods.agent.session.cancel, ({ params }) => {
        record("session/cancel", params);
        const state = sessions.get(params.sessionId);
        if (state && state.cancel) {
            state.cancel();
            state.cancel = null;
        }
    });

const connection = app.connect(acp.ndJsonStream(Writable.toWeb(process.stdout), Readable.toWeb(process.stdin)));
await connection.closed;
