/*
 * Builds the JSON guide that lets an agent without its own MCP client connect. Fixed texts and two
 * small argument descriptions are gathered into one ordered object, with no input and no shared
 * state. The parts lean on each other: the quickStart command downloads this same object, writes
 * its "script" value to disk and runs it, and "usage" and "reuse" spell out options which that
 * script parses. Renaming a key or an option therefore means changing the texts that mention it
 * too.
 */
#include "mcp/ConnectionGuide.h"

#include "mcp/McpServerInfo.h"

namespace morvex {

namespace {

// The status codes promised here are produced elsewhere: 403 for a foreign account by the
// acceptor, 403 for a foreign Origin and 415 for a wrong Content-Type by the loopback guard.
// Change the wording along with those checks. The adjacent literals are joined as they stand, so
// each piece must carry its own trailing space.
constexpr std::string_view kGuideInstructions =
    "Use native tools for this endpoint when available; bootstrap the target first. Otherwise run quickStart "
    "once, replacing TARGET_FILE_ID (omit only without a target). Already fetched this guide? Save script "
    "and "
    "run usage instead of fetching again. Reuse the returned helper/session; no client registration, config "
    "edits, or new chat is needed. If localhost is inaccessible, report it. Only programs run by the user "
    "who "
    "runs Morvex on this computer are served: a connection from another account is answered 403. So that "
    "no web page can drive Morvex, a request whose Origin is not this endpoint's own, local pages "
    "included, is answered 403, and a POST whose Content-Type is not application/json is answered 415.";

// Fetches the guide, keeps it and its client in a fresh folder, says where the
// client is so the agent can reuse it, and runs it once. The quoted "PY"
// keeps the shell from expanding anything in the program.
constexpr std::string_view kQuickStart = R"GUIDE(python3 - "http://127.0.0.1:7357/mcp" "TARGET_FILE_ID" <<'PY'
import json, os, subprocess, sys, tempfile, urllib.request
url = sys.argv[1]
document = sys.argv[2] if len(sys.argv) > 2 else ""
with urllib.request.urlopen(url, timeout=30) as response: guide = json.load(response)
folder = tempfile.mkdtemp(prefix="morvex-agent-")
with open(os.path.join(folder, "guide.json"), "w", encoding="utf-8") as file: json.dump(guide, file)
helper = os.path.join(folder, "connect.py")
with open(helper, "w", encoding="utf-8") as file: file.write(guide["script"])
print("Reusable helper: " + helper, file=sys.stderr)
command = [sys.executable, helper, "--url", url]
if document: command += ["--document", document]
sys.exit(subprocess.call(command))
PY)GUIDE";

// The client: opens a session (unless given one), makes one tool call and
// prints one line of JSON, with pictures saved as files rather than printed.
constexpr std::string_view kClientScript =
    R"GUIDE(import argparse, base64, json, sys, tempfile, urllib.error, urllib.request

parser = argparse.ArgumentParser(description="Connect to Morvex or reuse a session for one tool call")
parser.add_argument("--url", default="http://127.0.0.1:7357/mcp")
parser.add_argument("--document", help="Target file ID from the human prompt; always pass it when supplied")
parser.add_argument("--session", help="Reuse the previously returned Mcp-Session-Id")
parser.add_argument("--tool", default="agent_bootstrap")
given = parser.add_mutually_exclusive_group()
given.add_argument("--args", default="{}", help="Tool arguments as a JSON object")
given.add_argument("--args-file", help="Read tool arguments from a JSON file, or - for stdin")
options = parser.parse_args()
try:
    if options.args_file == "-": arguments = json.load(sys.stdin)
    elif options.args_file:
        with open(options.args_file, encoding="utf-8") as file: arguments = json.load(file)
    else: arguments = json.loads(options.args)
except (OSError, ValueError) as error: parser.error(str(error))
if not isinstance(arguments, dict): parser.error("Tool arguments must be a JSON object")
if options.document is not None: arguments["documentId"] = options.document
session = options.session
def send(method, params=None, request_id=None):
    global session
    message = {"jsonrpc": "2.0", "method": method}
    if params is not None: message["params"] = params
    if request_id is not None: message["id"] = request_id
    headers = {"Content-Type": "application/json", "MCP-Protocol-Version": "2025-06-18"}
    if session: headers["Mcp-Session-Id"] = session
    request = urllib.request.Request(options.url, json.dumps(message).encode("utf-8"), headers, method="POST")
    try: response = urllib.request.urlopen(request, timeout=30)
    except urllib.error.HTTPError as failure: response = failure
    with response: session, body = response.headers.get("Mcp-Session-Id") or session, response.read()
    answer = json.loads(body) if body.strip() else {}
    if "error" in answer: raise RuntimeError(answer["error"])
    return answer.get("result", {})
instructions = None
if options.session is None:
    initialized = send("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "morvex-agent", "version": "1"}}, 1)
    instructions = initialized.get("instructions")
    send("notifications/initialized")
result = send("tools/call", {"name": options.tool, "arguments": arguments}, 2)
content = result.get("content") or []
for block in content:
    if isinstance(block, dict) and block.get("type") == "image" and "data" in block:
        suffix = ".png" if block.get("mimeType") == "image/png" else ".bin"
        with tempfile.NamedTemporaryFile(prefix="morvex-preview-", suffix=suffix, delete=False) as file: file.write(base64.b64decode(block.pop("data"), validate=True))
        block["path"] = file.name
compact = result.get("structuredContent", result)
if "structuredContent" not in result and len(content) == 1 and isinstance(content[0], dict) and content[0].get("type") == "text":
    try: compact = json.loads(content[0].get("text", ""))
    except ValueError: compact = content[0].get("text", "")
output = {"endpoint": options.url, "Mcp-Session-Id": session or None, "result": compact}
print(json.dumps(dict(output, instructions=instructions) if instructions else output, separators=(",", ":")))
sys.exit(1 if result.get("isError") is True else 0))GUIDE";

// Builds a sample first message for agents that write the protocol by hand. It has the same shape
// as the one the client script sends, including id 1.
nlohmann::ordered_json initializeRequest() {
    nlohmann::ordered_json clientInfo;
    clientInfo["name"] = "morvex-agent";
    clientInfo["version"] = "1";
    nlohmann::ordered_json params;
    // Taken from the shared constant, whereas the client script carries its version as literal
    // text, in a header and in its initialize call. A change of the constant doesn't reach the
    // script.
    params["protocolVersion"] = kMcpProtocolVersion;
    // An explicit empty object is needed, because a default-constructed value would be written as
    // null instead of {}.
    params["capabilities"] = nlohmann::ordered_json::object();
    params["clientInfo"] = std::move(clientInfo);
    nlohmann::ordered_json request;
    request["jsonrpc"] = "2.0";
    request["id"] = 1;
    request["method"] = "initialize";
    request["params"] = std::move(params);
    return request;
}

} // namespace

nlohmann::ordered_json connectionGuide() {
    // The values are prose for the agent to read, not a JSON Schema, so nothing here enforces the
    // default of 8 or the maximum of 20.
    nlohmann::ordered_json bootstrapArguments;
    bootstrapArguments["documentId"] = "optional target ID";
    bootstrapArguments["offset"] = "optional integer, default 0";
    bootstrapArguments["limit"] = "optional integer, default 8, maximum 20";
    nlohmann::ordered_json discoveryArguments;
    discoveryArguments["names"] = "optional array of exact tool names";
    discoveryArguments["group"] = "optional group from bootstrap; omit both for group counts";

    // The ordered type writes keys in the order they are assigned, so the short instructions come
    // out ahead of the long script at the end.
    nlohmann::ordered_json guide;
    guide["name"] = kMcpServerName;
    // The quickStart command and the default of the script's --url option repeat this address as
    // literal text, so a new port or path has to be changed in all three places.
    guide["endpoint"] = kMcpEndpointURL;
    guide["instructions"] = kGuideInstructions;
    guide["quickStart"] = kQuickStart;
    // The path stands for a script the agent saved by itself. The quickStart command instead
    // writes connect.py into a new temporary folder and prints that path to stderr, which keeps
    // stdout for the JSON result.
    guide["usage"] =
        "python3 /tmp/morvex-connect.py --url ENDPOINT --document TARGET_FILE_ID (omit --document "
        "only when no target was supplied)";
    // With --session the script skips both initialize and the initialized notification and goes
    // straight to the tool call. The id to pass is the "Mcp-Session-Id" value printed by the
    // previous run.
    guide["reuse"] = "python3 /tmp/morvex-connect.py --url ENDPOINT --document TARGET_FILE_ID --session "
                     "SESSION_ID --tool TOOL_NAME --args '{...}'";
    // The script's parser accepts either --args or --args-file, not both. Whichever is used must
    // hold a JSON object, and --document then overwrites any documentId inside it.
    guide["largeArguments"] =
        "Use --args-file /path/to/arguments.json (or --args-file - for stdin) instead of "
        "shell-quoting large JSON/HTML.";
    // A braced list of pairs that each start with a string becomes a JSON object, here with the
    // keys "name" and "arguments".
    guide["bootstrapSchema"] = {{"name", "agent_bootstrap"}, {"arguments", bootstrapArguments}};
    guide["discoverySchema"] = {{"name", "agent_discover_tools"}, {"arguments", discoveryArguments}};
    guide["initialize"] = initializeRequest();
    // The quickStart command looks this key up by name. The script exits with 1 when the tool
    // result has isError true, otherwise with 0 once it has printed its JSON.
    guide["script"] = kClientScript;
    return guide;
}

} // namespace morvex
