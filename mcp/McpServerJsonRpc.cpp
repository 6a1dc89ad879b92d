/*
 * Turns one parsed JSON-RPC message into at most one answer: handle checks its shape and picks the
 * method, and callTool passes a tool call to the router. An answer leaves through the completion
 * as a JSON object or as text already written; an empty optional means there is nothing to send
 * back. Every method but a tool call completes before handle returns, which triage relies on when
 * it collects the answer in a local variable.
 */
#include "mcp/McpServer.h"
#include "mcp/McpServerInfo.h"
#include "mcp/McpToolResult.h"
#include "mcp/ToolCatalog.h"
#include "platform/JsonWriter.h"

namespace morvex {

namespace {

nlohmann::ordered_json success(const nlohmann::json& id, nlohmann::ordered_json result) {
    nlohmann::ordered_json answer;
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["result"] = std::move(result);
    return answer;
}

nlohmann::ordered_json error(const nlohmann::json& id, int code, std::string_view message) {
    nlohmann::ordered_json answer;
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["error"] = {{"code", code}, {"message", message}};
    return answer;
}

// The same bytes as `success(id, {"tools": catalogue})` written afresh, with
// the catalogue written once: an id that cannot be written leaves the body
// empty, as any answer that cannot be written does.
std::string toolListAnswer(const nlohmann::json& id) {
    auto writtenID = writeJson(id);
    if (!writtenID) return {};
    const std::string& tools = writtenToolCatalog();
    std::string answer;
    // The fixed pieces take 22 + 19 + 2 = 43 bytes, so 48 is enough for the string to grow only
    // once.
    answer.reserve(tools.size() + writtenID->size() + 48);
    answer += R"({"jsonrpc":"2.0","id":)";
    answer += *writtenID;
    answer += R"(,"result":{"tools":)";
    answer += tools;
    answer += "}}";
    return answer;
}

} // namespace

void McpServer::handle(const Result<nlohmann::json>& message, std::shared_ptr<McpSession> session,
                       AnswerCompletion done) {
    // A JSON array fails here too, so a batch gets the parse error; the id is null even where the
    // message has one.
    if (!message || !message->is_object() || !message->contains("method") ||
        !(*message)["method"].is_string())
        return done(error(nullptr, -32700, "Parse error"));
    // A notification: nothing runs for it, whatever its method.
    if (!message->contains("id")) return done(std::nullopt);

    const auto& id = (*message)["id"];
    const auto& method = (*message)["method"].get_ref<const std::string&>();
    if (method == "initialize") return done(success(id, initializeResult(m_options.version)));
    if (method == "notifications/initialized") return done(std::nullopt);
    if (method == "ping") return done(success(id, nlohmann::ordered_json::object()));
    if (method == "tools/list") return done(toolListAnswer(id));
    // callTool dereferences the session. Other methods may come with a null one, and a tools/call
    // without an id has already returned above.
    if (method == "tools/call") return callTool(*message, std::move(session), std::move(done));
    done(error(id, -32601, "Method not found"));
}

void McpServer::callTool(const nlohmann::json& message, std::shared_ptr<McpSession> session,
                         AnswerCompletion done) {
    const auto& id = message["id"];
    auto params = message.find("params");
    if (params == message.end() || !params->is_object() || !params->contains("name") ||
        !(*params)["name"].is_string())
        return done(error(id, -32602, "Missing tool name"));
    auto name = (*params)["name"].get<std::string>();
    nlohmann::json arguments = nlohmann::json::object();
    if (auto given = params->find("arguments"); given != params->end() && given->is_object())
        arguments = *given;

    // Everything the answer needs is held by the completion: the tool may
    // finish on a later turn of the loop.
    auto& sessionRef = *session;
    // sessionRef is taken beforehand because arguments are evaluated in no fixed order: the
    // capture could empty session before it is read. The capture also copies id, which is only a
    // reference into message.
    m_router.route(name, arguments, sessionRef,
                   [id, name, arguments, session = std::move(session), writer = m_textAnswers,
                    done = std::move(done)](McpResult<std::string> outcome) {
                       if (outcome) {
                           if (auto written = writer->write(id, *outcome)) return done(std::move(*written));
                       }
                       // Failures come here, as do texts the writer gave nothing for. The document
                       // id is read at this point, so it follows a document opened into the tab
                       // meanwhile.
                       done(success(id, toolCallResult(outcome, name, arguments, session->documentID())));
                   });
}

} // namespace morvex
