#include "mcp/McpListener.h"

#include "mcp/PeerOwner.h"

#include <gio/gio.h>
#include <unistd.h>

namespace morvex {

namespace {

constexpr int kListenBacklog = 256;
constexpr std::string_view kOtherUser =
    "This endpoint serves only programs run by the user who runs Morvex on this computer.";
constexpr std::string_view kUnknownOwner =
    "Morvex could not tell which user opened this connection, so it does not serve it.";

} // namespace

McpListener::McpListener(MainQueue& queue, McpConnection::RequestHandler handler, McpConnectionLimits limits)
    : m_queue(queue), m_handler(std::move(handler)), m_limits(limits) {}

McpListener::~McpListener() {
    if (m_service) {
        g_signal_handlers_disconnect_by_data(m_service, this);
        g_socket_service_stop(m_service);
        g_socket_listener_close(G_SOCKET_LISTENER(m_service));
        g_object_unref(m_service);
    }
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& [_, accepted] : connections)
        accepted.connection->close();
}

Result<void> McpListener::listen(std::uint16_t port) {
    if (m_service) return fail("The endpoint is already listening.");
    GSocketService* service = g_socket_service_new();
    // Agents open a connection per request, many at once; the listener's
    // default queue of 10 drops connections that arrive together.
    g_socket_listener_set_backlog(G_SOCKET_LISTENER(service), kListenBacklog);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port);
    g_object_unref(loopback);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                   G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
    g_object_unref(address);
    if (!added) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        g_object_unref(service);
        return fail("Could not listen on 127.0.0.1:" + std::to_string(port) + ": " + message, "mcp.listen");
    }
    m_port = static_cast<std::uint16_t>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)));
    g_object_unref(bound);
    m_service = service;
    g_signal_connect(m_service, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
                         static_cast<McpListener*>(data)->accept(connection);
                         return TRUE;
                     }),
                     this);
    g_socket_service_start(m_service);
    return {};
}

void McpListener::accept(GSocketConnection* socketConnection) {
    int fd = g_socket_get_fd(g_socket_connection_get_socket(socketConnection));
    auto owner = loopbackPeerOwner(fd);
    bool ours = owner == ::geteuid();
    // Room is made for the user's own clients only.
    if (m_connections.size() >= m_limits.maxOpen && ours) makeRoom();
    if (m_connections.size() >= 2 * m_limits.maxOpen || (!ours && m_connections.size() >= m_limits.maxOpen)) {
        g_io_stream_close(G_IO_STREAM(socketConnection), nullptr, nullptr);
        return;
    }
    auto connection = std::make_shared<McpConnection>(
        socketConnection, m_queue, m_handler, [this](McpConnection* closed) { m_connections.erase(closed); },
        m_limits);
    m_connections.emplace(connection.get(), Accepted{connection, m_accepted++});
    if (!owner) return connection->refuse(403, kUnknownOwner);
    if (!ours) return connection->refuse(403, kOtherUser);
    if (m_connections.size() > m_limits.maxOpen) return connection->refuse(503);
    connection->start();
}

void McpListener::makeRoom() {
    const Accepted* chosen = nullptr;
    for (const auto& [_, accepted] : m_connections) {
        const auto& connection = *accepted.connection;
        if (!connection.isWaitingOrAnswered()) continue;
        bool better =
            !chosen || (connection.isAnswered() && !chosen->connection->isAnswered()) ||
            (connection.isAnswered() == chosen->connection->isAnswered() && accepted.order < chosen->order);
        if (better) chosen = &accepted;
    }
    if (!chosen) return;
    // Closing takes it out of the map, with the entry `chosen` points at.
    auto connection = chosen->connection;
    connection->close();
}

} // namespace morvex
