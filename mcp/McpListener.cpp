#include "mcp/McpListener.h"

#include <algorithm>
#include <gio/gio.h>
#include <sys/resource.h>
#include <unistd.h>

namespace morvex {

namespace {

// Agents open a connection per request, many at once; past the cap they wait
// here (the system trims it to its own maximum, net.core.somaxconn).
constexpr int kListenBacklog = 4096;
constexpr std::string_view kOtherUser =
    "This endpoint serves only programs run by the user who runs Morvex on this computer.";
constexpr std::string_view kUnknownOwner =
    "Morvex could not tell which user opened this connection, so it does not serve it.";
constexpr std::chrono::milliseconds kAcceptRetry{50};

// Half the process's descriptors at most: the window, its web views and files need theirs.
std::size_t descriptorShare(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    return std::max<std::size_t>(1, std::min<std::size_t>(wanted, limit.rlim_cur / 2));
}

} // namespace

McpListener::McpListener(MainQueue& mainQueue, McpConnection::Triage triage, McpConnectionLimits limits)
    : m_mainThread(mainQueue), m_triage(std::move(triage)), m_limits(limits) {
    m_limits.maxOpen = descriptorShare(m_limits.maxOpen);
}

McpListener::~McpListener() {
    if (m_thread) {
        m_thread->runAndWait([this] {
            m_paused = false;
            stopWaitingForConnections();
            m_overdueCheck.cancel();
            auto connections = std::move(m_connections);
            m_connections.clear();
            for (auto& [_, accepted] : connections)
                accepted.connection->close();
        });
        m_thread.reset();
    }
    if (m_socket) {
        g_socket_close(m_socket, nullptr);
        g_object_unref(m_socket);
    }
}

Result<void> McpListener::listen(std::uint16_t port) {
    if (m_socket) return fail("The endpoint is already listening.");
    GError* error = nullptr;
    auto failed = [&](GSocket* socket) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        if (socket) g_object_unref(socket);
        return fail("Could not listen on 127.0.0.1:" + std::to_string(port) + ": " + message, "mcp.listen");
    };
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    if (!socket) return failed(nullptr);
    g_socket_set_blocking(socket, FALSE);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port);
    g_object_unref(loopback);
    gboolean bound = g_socket_bind(socket, address, TRUE, &error);
    g_object_unref(address);
    if (!bound) return failed(socket);
    g_socket_set_listen_backlog(socket, kListenBacklog);
    if (!g_socket_listen(socket, &error)) return failed(socket);
    GSocketAddress* local = g_socket_get_local_address(socket, &error);
    if (!local) return failed(socket);
    m_port = static_cast<std::uint16_t>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local)));
    g_object_unref(local);
    m_socket = socket;
    return {};
}

void McpListener::start() {
    if (!m_socket || m_thread) return;
    m_thread = std::make_unique<McpConnectionThread>();
    // From here on the socket and every connection belong to that thread.
    m_thread->queue()->post([this] { waitForConnections(); });
}

void McpListener::waitForConnections() {
    if (m_waiting) return;
    m_waiting = g_socket_create_source(m_socket, G_IO_IN, nullptr);
    g_source_set_callback(m_waiting, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) {
                              static_cast<McpListener*>(data)->acceptWaiting();
                              return G_SOURCE_CONTINUE;
                          }),
                          this, nullptr);
    g_source_attach(m_waiting, g_main_context_get_thread_default());
}

void McpListener::stopWaitingForConnections() {
    if (!m_waiting) return;
    g_source_destroy(m_waiting);
    g_source_unref(m_waiting);
    m_waiting = nullptr;
}

// Every connection waiting is taken on one wake of the thread.
void McpListener::acceptWaiting() {
    while (m_waiting) {
        if (m_connections.size() >= m_limits.maxOpen) {
            // Room is made only for a connection that is there to take it.
            if (!(g_socket_condition_check(m_socket, G_IO_IN) & G_IO_IN)) return;
            if (!makeRoom()) return pauseUntilRoom();
        }
        GError* error = nullptr;
        GSocket* socket = g_socket_accept(m_socket, nullptr, &error);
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

void McpListener::accept(GSocket* socket) {
    GSocketConnection* socketConnection = g_socket_connection_factory_create_connection(socket);
    auto owner = m_owners.ownerOf(g_socket_get_fd(socket));
    auto connection = std::make_shared<McpConnection>(
        socketConnection, m_thread->queue(), m_mainThread, m_triage,
        [this](McpConnection* closed) { didClose(closed); }, m_limits);
    g_object_unref(socketConnection);
    m_connections.emplace(connection.get(), Accepted{connection, m_accepted++});
    m_open = m_connections.size();
    if (!owner) return connection->refuse(403, kUnknownOwner);
    if (*owner != ::geteuid()) return connection->refuse(403, kOtherUser);
    connection->start();
}

void McpListener::didClose(McpConnection* connection) {
    m_connections.erase(connection);
    m_open = m_connections.size();
    if (m_paused && m_connections.size() < m_limits.maxOpen) {
        m_paused = false;
        m_overdueCheck.cancel();
        waitForConnections();
    }
}

void McpListener::pauseUntilRoom() {
    stopWaitingForConnections();
    m_paused = true;
    std::optional<std::chrono::steady_clock::time_point> firstOverdue;
    for (const auto& [_, accepted] : m_connections)
        if (accepted.connection->isWaitingOrAnswered())
            firstOverdue = std::min(firstOverdue.value_or(accepted.connection->overdueAt()),
                                    accepted.connection->overdueAt());
    if (!firstOverdue) return;
    // Looked at again soon at the latest: a connection not read yet may begin its request meanwhile.
    pauseFor(std::min(std::chrono::ceil<std::chrono::milliseconds>(*firstOverdue - m_thread->queue()->now()),
                      m_limits.patienceWhenBegun));
}

void McpListener::pauseFor(std::chrono::milliseconds wait) {
    stopWaitingForConnections();
    m_paused = true;
    m_overdueCheck = m_thread->queue()->postAfter(std::max(wait, std::chrono::milliseconds(0)), [this] {
        m_paused = false;
        waitForConnections();
    });
}

bool McpListener::makeRoom() {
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
