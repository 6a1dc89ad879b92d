/*
 * Starts and stops the local endpoint and keeps its state, port and sessions. Starting goes
 * through listen, which binds a listener and then sets its threads running; their requests come
 * back through the triage callback.
 */
#include "mcp/McpServer.h"

#include "mcp/McpListener.h"
#include "platform/Logger.h"

namespace morvex {

McpServer::McpServer(MainQueue& queue, McpDocumentHost& host, McpServerOptions options)
    : m_queue(queue), m_host(host), m_options(std::move(options)) {}

// The connection thread is stopped first: it reads this server's members.
McpServer::~McpServer() {
    m_listener.reset();
}

Result<void> McpServer::start() {
    auto listening = listen();
    // After an earlier listen() the call above returns at once, and this release is all that
    // start() adds. On failure there may be no listener to release.
    if (listening) m_listener->releaseMainThreadWork();
    return listening;
}

Result<void> McpServer::listen() {
    // Only a listening server returns early, so a call after a failure tries the port again with a
    // new listener.
    if (m_state == State::listening) return {};
    auto listener = std::make_unique<McpListener>(
        m_queue, [this](const McpHttpRequest& request) { return triage(request); }, m_options.connections);
    auto listening = listener->listen(m_options.port);
    if (!listening) {
        m_state = State::failed;
        m_lastError = listening.error();
        logFault("mcp", "The MCP endpoint is unavailable. " + listening.error().message);
        return listening;
    }
    // The members are set before the listener starts, since its threads may call triage from then
    // on.
    m_listener = std::move(listener);
    m_boundPort = m_listener->port();
    m_state = State::listening;
    m_lastError.reset();
    m_listener->start();
    logInfo("mcp", "The MCP endpoint listens on 127.0.0.1:" + std::to_string(m_listener->port()));
    return {};
}

std::uint16_t McpServer::port() const {
    return m_state == State::listening ? m_boundPort : m_options.port;
}

std::size_t McpServer::connectionCount() const {
    return m_listener ? m_listener->connectionCount() : 0;
}

std::shared_ptr<McpSession> McpServer::openSession(std::string& id) {
    id = Uuid::random().toString();
    auto session = std::make_shared<McpSession>();
    std::lock_guard lock(m_sessionsMutex);
    m_sessions.open(id, session, m_queue.now());
    return session;
}

std::size_t McpServer::sessionCount() const {
    std::lock_guard lock(m_sessionsMutex);
    return m_sessions.size();
}

} // namespace morvex
