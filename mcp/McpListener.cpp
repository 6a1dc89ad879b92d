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
// A thread for at least this many places under the cap, so a cap of a few
// keeps one thread, whose choice of the connection to let go is then exact.
constexpr std::size_t kConnectionsPerThread = 64;
// Two threads answer the tool list about twice as fast as one; four took
// cores from the window's own thread under agents, whose frames while
// panning then came late.
constexpr std::size_t kMostThreads = 2;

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
    m_acceptors.clear();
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
    if (!m_socket || !m_acceptors.empty()) return;
    auto threads = std::clamp<std::size_t>(m_limits.maxOpen / kConnectionsPerThread, 1, kMostThreads);
    for (std::size_t k = 0; k < threads; ++k)
        m_acceptors.push_back(
            std::make_unique<McpAcceptor>(m_socket, m_open, m_mainThread, m_triage, m_limits));
    for (auto& acceptor : m_acceptors)
        acceptor->start();
}

} // namespace morvex
