#pragma once

#include "mcp/McpConnection.h"
#include "mcp/McpConnectionThread.h"
#include "mcp/PeerOwner.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

typedef struct _GSocket GSocket;
typedef struct _GSource GSource;

namespace morvex {

// Takes connections from a listening socket it shares with the listener's
// other acceptors and serves them on a connection thread of its own, up to
// its share of the cap on open connections: so the connections' reading,
// writing and closing, which are mostly the system's work, spread over as
// many cores as there are acceptors. Serves only connections opened by the
// user running this process.
class McpAcceptor {
  public:
    // `socket` listens already and outlives the acceptor.
    McpAcceptor(GSocket* socket, McpMainThreadHandoff& mainThread, McpConnection::Triage triage,
                McpConnectionLimits limits);
    // Closes every connection; returns once the connection thread has stopped.
    ~McpAcceptor();
    McpAcceptor(const McpAcceptor&) = delete;
    McpAcceptor& operator=(const McpAcceptor&) = delete;

    void start();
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

    GSocket* m_socket;
    McpMainThreadHandoff& m_mainThread;
    McpConnection::Triage m_triage;
    McpConnectionLimits m_limits;
    std::unique_ptr<McpConnectionThread> m_thread;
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
