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

bool isToolCall(const Result<nlohmann::json>& message) {
    return hasMethod(message, "tools/call") && message->contains("id");
}

McpConnection::Triaged answer(McpHttpResponse response) {
    return {.answer = std::move(response), .onMainThread = nullptr, .followUp = nullptr};
}

} // namespace

void McpServer::processHttp(const McpHttpRequest& request, std::function<void(McpHttpResponse)> done) {
    auto triaged = triage(request);
    if (triaged.answer) {
        if (triaged.followUp) triaged.followUp();
        return done(std::move(*triaged.answer));
    }
    triaged.onMainThread([done = std::move(done)](const McpHttpResponse& response) { done(response); });
}

// Reads only the request, the options and the catalogue, which never change
// once listening, and the session table under its lock, so the connection
// thread calls it as it is. Tabs are the main thread's: a tool call is
// finished there, and a new session is pinned to the active tab there.
McpConnection::Triaged McpServer::triage(const McpHttpRequest& request) {
    if (auto refusal = refusalOf(request, m_boundPort ? m_boundPort : m_options.port))
        return answer(std::move(*refusal));

    std::string_view path = request.path;
    path = path.substr(0, path.find('?'));
    const std::string& method = request.method;

    if (method == "GET" && path == "/") return answer(McpHttpResponse{200, connectionGuide()});
    if (path != "/mcp") return answer(errorBody(404, "Not found"));
    if (method == "GET") {
        // Clients open an event stream this way; the endpoint sends none.
        if (request.accept.find("text/event-stream") != std::string::npos)
            return answer(McpHttpResponse{405});
        return answer(McpHttpResponse{200, connectionGuide()});
    }
    if (method == "OPTIONS") return answer(McpHttpResponse{204});
    if (method != "POST")
        return answer(errorBody(405, "Use GET for connection guidance or POST for MCP requests."));

    // Parsed once here; the session choice and the answer both read it.
    auto message = std::make_shared<Result<nlohmann::json>>(parseJson(request.body));
    if (isInitializeRequest(*message)) {
        // Answered at once, even while the application is still building its
        // window: an agent started beside it waits for nothing else.
        std::string id;
        auto session = openSession(id);
        std::optional<McpRpcAnswer> rpcAnswer;
        handle(*message, session, [&rpcAnswer](auto given) { rpcAnswer = std::move(given); });
        return {.answer = answered(std::move(id), std::move(rpcAnswer)),
                .onMainThread = nullptr,
                .followUp = [this, alive = std::weak_ptr<bool>(m_alive), session = std::move(session)] {
                    if (!alive.expired()) session->pin(m_host.activeDocument());
                }};
    }
    if (!isToolCall(*message)) {
        // No session to open and no tool to run: handle answers at once from
        // fixed texts, once the session named, if any, is known.
        std::shared_ptr<McpSession> session;
        if (request.sessionID) {
            session = useSession(*request.sessionID, *message);
            if (!session) return answer(McpHttpResponse{404, sessionExpired(*message)});
        }
        std::optional<McpRpcAnswer> rpcAnswer;
        handle(*message, std::move(session), [&rpcAnswer](auto given) { rpcAnswer = std::move(given); });
        return answer(answered(std::nullopt, std::move(rpcAnswer)));
    }
    return {.answer = std::nullopt,
            .onMainThread =
                [this, alive = std::weak_ptr<bool>(m_alive), message = std::move(message),
                 sessionID = request.sessionID](McpConnection::Respond respond) {
                    if (alive.expired()) return;
                    process(*message, sessionID,
                            [respond = std::move(respond)](McpHttpResponse response) { respond(response); });
                },
            .followUp = nullptr};
}

std::shared_ptr<McpSession> McpServer::useSession(const std::string& id,
                                                  const Result<nlohmann::json>& message) {
    bool pastHandshake = !hasMethod(message, "notifications/initialized");
    std::lock_guard lock(m_sessionsMutex);
    return m_sessions.use(id, m_queue.now(), pastHandshake);
}

void McpServer::process(const Result<nlohmann::json>& message, const std::optional<std::string>& sessionID,
                        std::function<void(McpHttpResponse)> done) {
    std::shared_ptr<McpSession> session;
    if (sessionID) {
        session = useSession(*sessionID, message);
        if (!session) return done(McpHttpResponse{404, sessionExpired(message)});
    } else {
        // Not kept: a request without a session acts for the tab active now.
        session = std::make_shared<McpSession>(m_host.activeDocument());
    }
    handle(message, std::move(session),
           [done = std::move(done)](auto answer) { done(answered(std::nullopt, std::move(answer))); });
}

} // namespace morvex
