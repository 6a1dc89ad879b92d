#pragma once

#include "mcp/McpConnection.h"
#include "mcp/McpDispatcher.h"
#include "mcp/McpDocumentHost.h"
#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "mcp/McpRouter.h"
#include "mcp/McpSession.h"
#include "mcp/McpSessionTable.h"
#include "mcp/McpToolRegistry.h"
#include "mcp/TextAnswerWriter.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace morvex {

class McpListener;

// A JSON-RPC answer: a value still to be written, or text written already.
using McpRpcAnswer = std::variant<nlohmann::ordered_json, std::string>;

inline constexpr std::uint16_t kMcpDefaultPort = 7357;

struct McpServerOptions {
    // 0 takes a free port of the system's choosing.
    std::uint16_t port = kMcpDefaultPort;
    // The application's version, as the server reports it to clients.
    std::string version = "development";
    McpConnectionLimits connections = {};
    // How long workspace_start_storybook waits for the server before it
    // answers that Storybook is still starting: clients give up on a request
    // after a while (the connection guide's own client after 30 s).
    std::chrono::milliseconds storybookStartWait{20'000};
};

// The local Model Context Protocol endpoint: HTTP/1.1 on 127.0.0.1, one
// request per connection, JSON-RPC on "/mcp" with sessions pinned to the
// document tab that was active when each began. One per process. Its
// connections are served on threads of their own, which answer what
// needs nothing of the application (refusals, the handshake, the tool list,
// pings); tools run on the main loop, and a session's tab is chosen there.
class McpServer {
  public:
    enum class State { notStarted, listening, failed };

    // Sessions are never ended by clients; past this many one is forgotten
    // (see McpSessionTable) and its id answered like any unknown one.
    static constexpr std::size_t kMaxSessions = 1024;

    McpServer(MainQueue& queue, McpDocumentHost& host, McpServerOptions options = {});
    ~McpServer();
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    // Binds the port and serves connections on their thread from now on,
    // while the application may still be building its window: refusals, the
    // handshake, the tool list and pings are answered at once; what needs
    // the tabs (the tab a new session acts for, tool calls) waits for
    // `start`. When the port cannot be had (another program holds it) the
    // failure is logged and kept for the settings to show; the rest of the
    // application runs on without the endpoint.
    Result<void> listen();
    // Listens, unless it does already, and lets through what waits for the tabs.
    Result<void> start();
    State state() const { return m_state; }
    const std::optional<Error>& lastError() const { return m_lastError; }
    // The port listened on, once listening; the requested one before.
    std::uint16_t port() const;

    // Where the tools plug in by name.
    McpToolRegistry& tools() { return m_tools; }
    MainQueue& queue() { return m_queue; }
    const McpServerOptions& options() const { return m_options; }

    // Answers one request, at once or once the tool it calls has finished.
    // Requests that a web page could have sent are refused before anything runs.
    void processHttp(const McpHttpRequest& request, std::function<void(McpHttpResponse)> done);
    // The part of processHttp that may run on any thread: the answer when it
    // needs nothing the main thread holds, else the rest, for the main thread.
    McpConnection::Triaged triage(const McpHttpRequest& request);

    std::size_t sessionCount() const;
    // Connections accepted and not yet closed; none once every client is answered and gone.
    std::size_t connectionCount() const;

  private:
    using AnswerCompletion = std::function<void(std::optional<McpRpcAnswer>)>;

    // POST "/mcp": picks the session and lets it handle the message.
    void process(const Result<nlohmann::json>& message, const std::optional<std::string>& sessionID,
                 std::function<void(McpHttpResponse)> done);
    // The JSON-RPC answer to a parsed body, or none for a notification.
    void handle(const Result<nlohmann::json>& message, std::shared_ptr<McpSession> session,
                AnswerCompletion done);
    void callTool(const nlohmann::json& message, std::shared_ptr<McpSession> session, AnswerCompletion done);
    // A new session, stored under a fresh `id`; its tab is pinned on the main thread.
    std::shared_ptr<McpSession> openSession(std::string& id);
    // The session `id` names, now counted as used by `message`; none when unknown or forgotten.
    std::shared_ptr<McpSession> useSession(const std::string& id, const Result<nlohmann::json>& message);

    MainQueue& m_queue;
    McpDocumentHost& m_host;
    McpServerOptions m_options;
    McpToolRegistry m_tools;
    McpDispatcher m_dispatcher{m_tools};
    McpRouter m_router{m_host, m_dispatcher};
    // Looked up on the connection thread too (a tool list in a session needs
    // no more than its id checked); a session's tab is only ever followed on
    // the main thread.
    mutable std::mutex m_sessionsMutex;
    McpSessionTable m_sessions{kMaxSessions};
    std::unique_ptr<McpListener> m_listener;
    // Set before the connection thread starts and never after, so that thread reads it too.
    std::uint16_t m_boundPort = 0;
    State m_state = State::notStarted;
    std::optional<Error> m_lastError;
    // Shared with completions, which may run after the server is gone.
    std::shared_ptr<TextAnswerWriter> m_textAnswers = std::make_shared<TextAnswerWriter>();
    // Expires with the server: work the connection thread posted to the main
    // queue may run after it has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
