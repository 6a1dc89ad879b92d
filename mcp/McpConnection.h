#pragma once

#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "mcp/McpMainThreadHandoff.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GSocketConnection GSocketConnection;

namespace morvex {

// What the endpoint allows each peer, and all of them together.
struct McpConnectionLimits {
    // A whole request, head and body, arrives within this long of its
    // connection being accepted, or the connection is let go: clients send a
    // request at once, and a peer that trickles a byte now and then would
    // otherwise keep its place for good.
    std::chrono::milliseconds requestArrival{10'000};
    // An answer the peer does not read within this long is dropped with its
    // connection.
    std::chrono::milliseconds answerWrite{30'000};
    // Each open connection holds a descriptor and may buffer up to a whole
    // request (about 1 MiB). At this many (or half the descriptors the
    // process may open, when that is fewer), a newcomer takes the place of a
    // connection already answered, else of the one that has waited longest
    // for a request that is overdue (see `patience`); when there is none,
    // newcomers wait in the system's queue of connections until a place
    // frees, rather than being turned away.
    std::size_t maxOpen = 512;
    // A request is overdue, and its place may go to a newcomer, when it has
    // not all arrived this long after its connection was accepted. Clients
    // write a request whole, so one begun and not ended is overdue soon; one
    // not begun yet may be a client among a few hundred starting at once on
    // a busy computer, which can take a second or two to write.
    std::chrono::milliseconds patience{3'000};
    std::chrono::milliseconds patienceWhenBegun{100};
};

// One accepted connection: reads until its bytes hold a request, triages
// it, writes the one answer and closes. Bytes that can never form a request
// are answered with an HTTP error at once; a request that does not all
// arrive in time, or an answer the peer does not read, is let go.
// Lives on the endpoint's connection thread, whose queue it is given; only
// the part of a request that needs the application's state goes to the main
// thread, and its answer comes back through the connection thread's queue.
class McpConnection : public std::enable_shared_from_this<McpConnection> {
  public:
    // May be called on any thread, at most once.
    using Respond = std::function<void(const McpHttpResponse&)>;
    // What the connection thread makes of a request: the answer, when it
    // needs nothing the main thread holds, else the work that finds it there.
    struct Triaged {
        std::optional<McpHttpResponse> answer;
        std::function<void(Respond)> onMainThread;
        // With an answer, what the main thread still does for it (a new
        // session's tab). Handed over before the answer is written, so it
        // runs before anything the peer sends once it has read the answer.
        std::function<void()> followUp;
    };
    // Called on the connection thread: reads only the request and what never changes.
    using Triage = std::function<Triaged(const McpHttpRequest&)>;

    McpConnection(GSocketConnection* connection, std::shared_ptr<MainQueue> ownQueue,
                  McpMainThreadHandoff& mainThread, Triage triage,
                  std::function<void(McpConnection*)> didClose, const McpConnectionLimits& limits);
    ~McpConnection();
    McpConnection(const McpConnection&) = delete;
    McpConnection& operator=(const McpConnection&) = delete;

    void start();
    // Answers `status` with `text`, or the short error text of the status,
    // without reading a request.
    void refuse(int status, std::string_view text = {});
    // Closes at once, answered or not.
    void close();

    // Whether closing it now loses nothing but a peer's chance to finish:
    // its request has not all arrived yet, or its answer has been written.
    bool isWaitingOrAnswered() const { return m_phase == Phase::reading || m_phase == Phase::draining; }
    bool isAnswered() const { return m_phase == Phase::draining; }
    // Still reading a request that should have arrived by now.
    bool isOverdue(std::chrono::steady_clock::time_point now) const {
        return m_phase == Phase::reading && now >= overdueAt();
    }
    std::chrono::steady_clock::time_point overdueAt() const {
        return m_accepted + (m_reader.hasBegun() ? m_limits.patienceWhenBegun : m_limits.patience);
    }
    std::chrono::steady_clock::time_point accepted() const { return m_accepted; }

  private:
    enum class Phase { reading, handling, writing, draining, closed };

    void readMore();
    void didRead(const std::string& bytes, bool failed);
    void respond(const McpHttpResponse& response);
    void didWrite();

    // Hands `response` to this connection from any thread.
    Respond respondFromAnyThread();

    GSocketConnection* m_connection;
    GCancellable* m_cancellable;
    std::shared_ptr<MainQueue> m_queue;
    McpMainThreadHandoff& m_mainThread;
    Triage m_triage;
    std::function<void(McpConnection*)> m_didClose;
    McpHttpRequestReader m_reader;
    Phase m_phase = Phase::reading;
    std::string m_outgoing;
    McpConnectionLimits m_limits;
    std::chrono::steady_clock::time_point m_accepted;
    Timer m_arrivalLimit;
    Timer m_writeLimit;
    Timer m_drainLimit;
};

} // namespace morvex
