#include "mcp/McpAcceptor.h"

#include <algorithm>
#include <gio/gio.h>
#include <unistd.h>

namespace morvex {

namespace {

constexpr std::string_view kOtherUser =
    "This endpoint serves only programs run by the user who runs Morvex on this computer.";
constexpr std::string_view kUnknownOwner =
    "Morvex could not tell which user opened this connection, so it does not serve it.";
constexpr std::chrono::milliseconds kAcceptRetry{50};
// Taken on one wake of the thread at most, so that a burst of connections
// is shared out among the acceptors woken with this one.
constexpr int kAcceptsPerWake = 8;

} // namespace

McpAcceptor::McpAcceptor(GSocket* socket, McpOpenConnections& open, McpMainThreadHandoff& mainThread,
                         McpConnection::Triage triage, McpConnectionLimits limits)
    : m_socket(socket), m_open(open), m_mainThread(mainThread), m_triage(std::move(triage)),
      m_limits(limits) {}

McpAcceptor::~McpAcceptor() {
    if (!m_thread) return;
    m_thread->runAndWait([this] {
        m_paused = false;
        stopWaitingForConnections();
        m_overdueCheck.cancel();
        auto connections = std::move(m_connections);
        m_connections.clear();
        for (auto& [_, accepted] : connections)
            accepted.connection->close();
        m_open.count -= connections.size();
    });
    m_thread.reset();
}

void McpAcceptor::start() {
    if (m_thread) return;
    m_thread = std::make_unique<McpConnectionThread>();
    // From here on every connection it takes belongs to that thread.
    m_thread->queue()->post([this] { waitForConnections(); });
}

void McpAcceptor::waitForConnections() {
    if (m_waiting) return;
    m_waiting = g_socket_create_source(m_socket, G_IO_IN, nullptr);
    g_source_set_callback(m_waiting, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) {
                              static_cast<McpAcceptor*>(data)->acceptWaiting();
                              return G_SOURCE_CONTINUE;
                          }),
                          this, nullptr);
    g_source_attach(m_waiting, g_main_context_get_thread_default());
}

void McpAcceptor::stopWaitingForConnections() {
    if (!m_waiting) return;
    g_source_destroy(m_waiting);
    g_source_unref(m_waiting);
    m_waiting = nullptr;
}

// The socket stays readable while connections wait, so those left for a
// later wake are taken then, here or by another acceptor.
void McpAcceptor::acceptWaiting() {
    for (int taken = 0; m_waiting && taken < kAcceptsPerWake; ++taken) {
        if (m_open.count >= m_limits.maxOpen) {
            // Room is made only for a connection that is there to take it.
            if (!(g_socket_condition_check(m_socket, G_IO_IN) & G_IO_IN)) return;
            if (!makeRoom()) return pauseUntilRoom();
        }
        GError* error = nullptr;
        GSocket* socket = acceptWithinTheCap(&error);
        // Another acceptor took the last place meanwhile.
        if (!socket && !error) continue;
        if (!socket) {
            bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_clear_error(&error);
            // Out of descriptors, say: the connection stays waiting, and is tried again shortly
            // rather than on every turn of the loop.
            if (!drained) pauseFor(kAcceptRetry);
            return;
        }
        accept(socket);
        g_object_unref(socket);
    }
}

GSocket* McpAcceptor::acceptWithinTheCap(GError** error) {
    std::lock_guard lock(m_open.accepting);
    if (m_open.count >= m_limits.maxOpen) return nullptr;
    GSocket* socket = g_socket_accept(m_socket, nullptr, error);
    if (socket) ++m_open.count;
    return socket;
}

void McpAcceptor::accept(GSocket* socket) {
    GSocketConnection* socketConnection = g_socket_connection_factory_create_connection(socket);
    auto owner = m_owners.ownerOf(g_socket_get_fd(socket));
    auto connection = std::make_shared<McpConnection>(
        socketConnection, m_thread->queue(), m_mainThread, m_triage,
        [this](McpConnection* closed) { didClose(closed); }, m_limits);
    g_object_unref(socketConnection);
    m_connections.emplace(connection.get(), Accepted{connection, m_accepted++});
    if (!owner) return connection->refuse(403, kUnknownOwner);
    if (*owner != ::geteuid()) return connection->refuse(403, kOtherUser);
    connection->start();
}

void McpAcceptor::didClose(McpConnection* connection) {
    if (m_connections.erase(connection)) --m_open.count;
    if (m_paused && m_open.count < m_limits.maxOpen) {
        m_paused = false;
        m_overdueCheck.cancel();
        waitForConnections();
    }
}

void McpAcceptor::pauseUntilRoom() {
    stopWaitingForConnections();
    m_paused = true;
    std::optional<std::chrono::steady_clock::time_point> firstOverdue;
    for (const auto& [_, accepted] : m_connections)
        if (accepted.connection->isWaitingOrAnswered())
            firstOverdue = std::min(firstOverdue.value_or(accepted.connection->overdueAt()),
                                    accepted.connection->overdueAt());
    // Looked at again soon at the latest: a connection not read yet may begin
    // its request meanwhile, and a place may free at another acceptor.
    auto wait = m_limits.patienceWhenBegun;
    if (firstOverdue)
        wait = std::min(
            std::chrono::ceil<std::chrono::milliseconds>(*firstOverdue - m_thread->queue()->now()), wait);
    pauseFor(wait);
}

void McpAcceptor::pauseFor(std::chrono::milliseconds wait) {
    stopWaitingForConnections();
    m_paused = true;
    m_overdueCheck = m_thread->queue()->postAfter(std::max(wait, std::chrono::milliseconds(0)), [this] {
        m_paused = false;
        waitForConnections();
    });
}

bool McpAcceptor::makeRoom() {
    auto now = m_thread->queue()->now();
    const Accepted* chosen = nullptr;
    for (const auto& [_, accepted] : m_connections) {
        const auto& connection = *accepted.connection;
        if (!connection.isAnswered() && !connection.isOverdue(now)) continue;
        bool better =
            !chosen || (connection.isAnswered() && !chosen->connection->isAnswered()) ||
            (connection.isAnswered() == chosen->connection->isAnswered() && accepted.order < chosen->order);
        if (better) chosen = &accepted;
    }
    if (!chosen) return false;
    // Closing takes it out of the map, with the entry `chosen` points at.
    auto connection = chosen->connection;
    connection->close();
    return true;
}

} // namespace morvex
