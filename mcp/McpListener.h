#pragma once

#include "mcp/McpConnection.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <cstdint>
#include <map>
#include <memory>

typedef struct _GSocketService GSocketService;

namespace morvex {

// Accepts connections on 127.0.0.1 only, so no other machine can connect,
// serves only those opened by the user running this process, so no other
// account of this computer can act as that user, and serves each on the
// main loop of the thread that started it.
class McpListener {
  public:
    McpListener(MainQueue& queue, McpConnection::RequestHandler handler, McpConnectionLimits limits = {});
    ~McpListener();
    McpListener(const McpListener&) = delete;
    McpListener& operator=(const McpListener&) = delete;

    // Binds the port (0 for one of the system's choosing) and starts accepting.
    Result<void> listen(std::uint16_t port);
    // The port bound; 0 before listening.
    std::uint16_t port() const { return m_port; }
    // Connections accepted and not yet closed.
    std::size_t connectionCount() const { return m_connections.size(); }

  private:
    void accept(GSocketConnection* connection);
    // Closes a connection whose peer has been answered, else the one that
    // has waited longest for its request; none while every one holds a
    // request in hand.
    void makeRoom();

    MainQueue& m_queue;
    McpConnection::RequestHandler m_handler;
    McpConnectionLimits m_limits;
    GSocketService* m_service = nullptr;
    std::uint16_t m_port = 0;
    struct Accepted {
        std::shared_ptr<McpConnection> connection;
        // Lower for connections accepted earlier.
        std::uint64_t order;
    };
    std::map<McpConnection*, Accepted> m_connections;
    std::uint64_t m_accepted = 0;
};

} // namespace morvex
