#include "mcp/ConnectionGuide.h"
#include "mcp/LoopbackGuard.h"
#include "mcp/McpServer.h"
#include "platform/JsonWriter.h"

namespace morvex {

namespace {

McpHttpResponse errorBody(int status, std::string_view message) {
    nlohmann::ordered_json body;
    body["error"] = message;
    return McpHttpResponse{status, std::move(body)};
}

nlohmann::ordered_json sessionExpired(const Result<nlohmann::json>& message) {
    nlohmann::ordered_json id = nullptr;
    if (message && message->is_object() && message->contains("id")) id = (*message)["id"];
    nlohmann::ordered_json answer;
    answer["jsonrpc"] = "2.0";
    answer["id"] = std::move(id);
    answer["error"] = {{"code", -32000},
                       {"message", "MCP session expired. Initialize a new Morvex Desktop session."}};
    return answer;
}

bool hasMethod(const Result<nlohmann::json>& message, std::string_view name) {
    if (!message || !message->is_object()) return false;
    auto method = message->find("method");
    return method != message->end() && method->is_string() && *method == name;
}

bool isInitializeRequest(const Result<nlohmann::json>& message) {
    return hasMethod(message, "initialize") && message->contains("id");
}

McpHttpResponse answered(std::optional<std::string> sessionID, std::optional<McpRpcAnswer> answer) {
    if (!answer) return McpHttpResponse{202};
    if (auto* written = std::get_if<std::string>(&*answer))
        return McpHttpResponse{200, std::nullopt, std::move(sessionID), std::move(*written)};
    return McpHttpResponse{200, std::get<nlohmann::ordered_json>(std::move(*answer)), std::move(sessionID)};
}

} // namespace

void McpServer::processHttp(const McpHttpRequest& request, std::function<void(McpHttpResponse)> done) {
    if (auto refusal = refusalOf(request, port())) return done(std::move(*refusal));

    std::string_view path = request.path;
    path = path.substr(0, path.find('?'));
    const std::string& method = request.method;

    if (method == "GET" && path == "/") return done(McpHttpResponse{200, connectionGuide()});
    if (path != "/mcp") return done(errorBody(404, "Not found"));
    if (method == "GET") {
        // Clients open an event stream this way; the endpoint sends none.
        if (request.accept.find("text/event-stream") != std::string::npos) return done(McpHttpResponse{405});
        return done(McpHttpResponse{200, connectionGuide()});
    }
    if (method == "POST") return process(request.body, request.sessionID, std::move(done));
    if (method == "OPTIONS") return done(McpHttpResponse{204});
    done(errorBody(405, "Use GET for connection guidance or POST for MCP requests."));
}

void McpServer::process(const std::string& body, const std::optional<std::string>& sessionID,
                        std::function<void(McpHttpResponse)> done) {
    // Parsed once here; the session choice and the answer both read it.
    auto message = parseJson(body);
    if (isInitializeRequest(message)) {
        std::string id;
        auto session = openSession(id);
        return handle(message, std::move(session),
                      [id, done = std::move(done)](auto answer) { done(answered(id, std::move(answer))); });
    }
    std::shared_ptr<McpSession> session;
    if (sessionID) {
        bool pastHandshake = !hasMethod(message, "notifications/initialized");
        session = m_sessions.use(*sessionID, m_queue.now(), pastHandshake);
        if (!session) return done(McpHttpResponse{404, sessionExpired(message)});
    } else {
        // Not kept: a request without a session acts for the tab active now.
        session = std::make_shared<McpSession>(m_host.activeDocument());
    }
    handle(message, std::move(session),
           [done = std::move(done)](auto answer) { done(answered(std::nullopt, std::move(answer))); });
}

} // namespace morvex
