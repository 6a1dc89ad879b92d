#pragma once

#include "mcp/McpConnection.h"
#include "mcp/McpConnectionThread.h"
#include "mcp/PeerOwner.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

typedef struct _GSocket GSocket;
typedef struct _GSource GSource;

namespace morvex {

// Accepts connections on 127.0.0.1 only, so no other machine can connect,
// serves only those opened by the user running this process, so no other
// account of this computer can act as that user, and serves each on a
// thread of its own (McpConnectionThread): only what a request needs of the
// application goes to `mainQueue`.
class McpListener {
  public:
    McpListener(MainQueue& mainQueue, McpConnection::Triage triage, McpConnectionLimits limits = {});
    // Closes every connection; returns once the connection thread has stopped.
    ~McpListener();
    McpListener(const McpListener&) = delete;
    McpListener& operator=(const McpListener&) = delete;

    // Binds the port (0 for one of the system's choosing), on this thread so
    // that a port held by another program is known at once.
    Result<void> listen(std::uint16_t port);
    // Starts accepting, on the connection thread. What requests need of the
    // main thread waits until `releaseMainThreadWork`.
    void start();
    void releaseMainThreadWork() { m_mainThread.release(); }
    // The port bound; 0 before listening.
    std::uint16_t port() const { return m_port; }
    // Connections accepted and not yet closed; from any thread.
    std::size_t connectionCount() const { return m_open.load(); }

  private:
    // On the connection thread from here on.
    void acceptWaiting();
    void accept(GSocket* socket);
    // Closes a connection already answered, else the one that has waited
    // longest for an overdue request. False when every one holds a request
    // in hand or is still within its patience.
    bool makeRoom();
    void waitForConnections();
    void stopWaitingForConnections();
    // Accepting paused at the cap: resumes when a place frees, or when the
    // first connection still reading grows overdue and may give its place up.
    void pauseUntilRoom();
    // Stops accepting for `wait`, or until a place frees.
    void pauseFor(std::chrono::milliseconds wait);
    void didClose(McpConnection* connection);

    McpMainThreadHandoff m_mainThread;
    McpConnection::Triage m_triage;
    McpConnectionLimits m_limits;
    std::unique_ptr<McpConnectionThread> m_thread;
    GSocket* m_socket = nullptr;
    std::uint16_t m_port = 0;
    GSource* m_waiting = nullptr;
    bool m_paused = false;
    Timer m_overdueCheck;
    PeerOwnerLookup m_owners;
    struct Accepted {
        std::shared_ptr<McpConnection> connection;
        // Lower for connections accepted earlier.
        std::uint64_t order;
    };
    std::map<McpConnection*, Accepted> m_connections;
    std::uint64_t m_accepted = 0;
    std::atomic<std::size_t> m_open = 0;
};

} // namespace morvex
