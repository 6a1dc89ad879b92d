#pragma once

#include "mcp/McpConnection.h"
#include "mcp/McpConnectionThread.h"
#include "mcp/PeerOwner.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

typedef struct _GSocket GSocket;
typedef struct _GSource GSource;
typedef struct _GError GError;

namespace morvex {

// What the acceptors of one listener share: how many connections they hold
// open together, and a lock each takes around an accept, so that the count
// stays exact while another accepts.
struct McpOpenConnections {
    std::mutex accepting;
    std::atomic<std::size_t> count = 0;
};

// Takes connections from a listening socket it shares with the listener's
// other acceptors and serves them on a connection thread of its own, so the
// connections' reading, writing and closing, which are mostly the system's
// work, spread over as many cores as there are acceptors. The cap on open
// connections holds for all of them together.
// Serves only connections opened by the user running this process.
class McpAcceptor {
  public:
    // `socket` listens already; it and `open` outlive the acceptor.
    McpAcceptor(GSocket* socket, McpOpenConnections& open, McpMainThreadHandoff& mainThread,
                McpConnection::Triage triage, McpConnectionLimits limits);
    // Closes every connection; returns once the connection thread has stopped.
    ~McpAcceptor();
    McpAcceptor(const McpAcceptor&) = delete;
    McpAcceptor& operator=(const McpAcceptor&) = delete;

    void start();

  private:
    // On the connection thread from here on.
    void acceptWaiting();
    // A connection waiting, now counted; none when there is none or the cap is reached.
    GSocket* acceptWithinTheCap(GError** error);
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
    McpOpenConnections& m_open;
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
};

} // namespace morvex
