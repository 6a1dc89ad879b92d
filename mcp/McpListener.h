#pragma once

#include "mcp/McpAcceptor.h"
#include "mcp/McpConnection.h"
#include "mcp/McpMainThreadHandoff.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _GSocket GSocket;

namespace morvex {

// Accepts connections on 127.0.0.1 only, so no other machine can connect,
// serves only those opened by the user running this process, so no other
// account of this computer can act as that user, and serves them on
// connection threads of its own (McpAcceptor): only what a request needs of
// the application goes to `mainQueue`.
class McpListener {
  public:
    McpListener(MainQueue& mainQueue, McpConnection::Triage triage, McpConnectionLimits limits = {});
    // Closes every connection; returns once the connection threads have stopped.
    ~McpListener();
    McpListener(const McpListener&) = delete;
    McpListener& operator=(const McpListener&) = delete;

    // Binds the port (0 for one of the system's choosing), on this thread so
    // that a port held by another program is known at once.
    Result<void> listen(std::uint16_t port);
    // Starts accepting, on the connection threads. What requests need of the
    // main thread waits until `releaseMainThreadWork`.
    void start();
    void releaseMainThreadWork() { m_mainThread.release(); }
    // The port bound; 0 before listening.
    std::uint16_t port() const { return m_port; }
    // Connections accepted and not yet closed; from any thread.
    std::size_t connectionCount() const { return m_open.count.load(); }

  private:
    McpMainThreadHandoff m_mainThread;
    McpConnection::Triage m_triage;
    McpConnectionLimits m_limits;
    GSocket* m_socket = nullptr;
    std::uint16_t m_port = 0;
    McpOpenConnections m_open;
    std::vector<std::unique_ptr<McpAcceptor>> m_acceptors;
};

} // namespace morvex
