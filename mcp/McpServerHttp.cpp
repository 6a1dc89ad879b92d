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

nlohmann::ordered_json sessionExpired(const std::string& body) {
    nlohmann::ordered_json id = nullptr;
    if (auto message = parseJson(body); message && message->is_object() && message->contains("id"))
        id = (*message)["id"];
    nlohmann::ordered_json answer;
    answer["jsonrpc"] = "2.0";
    answer["id"] = std::move(id);
    answer["error"] = {{"code", -32000},
                       {"message", "MCP session expired. Initialize a new Morvex Desktop session."}};
    return answer;
}

bool isInitializeRequest(const std::string& body) {
    auto message = parseJson(body);
    if (!message || !message->is_object() || !message->contains("id")) return false;
    auto method = message->find("method");
    return method != message->end() && method->is_string() && *method == "initialize";
}

} // namespace

void McpServer::processHttp(const McpHttpRequest& request, std::function<void(McpHttpResponse)> done) {
    if (!isLoopbackRequest(request)) return done(errorBody(403, "Only local clients may use this endpoint."));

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
    if (isInitializeRequest(body)) {
        auto id = openSession();
        return handle(body, m_sessions.at(id), [id, done = std::move(done)](auto answer) {
            done(McpHttpResponse{200, std::move(answer), id});
        });
    }
    std::shared_ptr<McpSession> session;
    if (sessionID) {
        auto found = m_sessions.find(*sessionID);
        if (found == m_sessions.end()) return done(McpHttpResponse{404, sessionExpired(body)});
        session = found->second;
    } else {
        // Not kept: a request without a session acts for the tab active now.
        session = std::make_shared<McpSession>(m_host.activeDocument());
    }
    handle(body, std::move(session), [done = std::move(done)](auto answer) {
        if (answer)
            done(McpHttpResponse{200, std::move(answer)});
        else
            done(McpHttpResponse{202});
    });
}

} // namespace morvex
