#pragma once

#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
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
    // Each open connection may buffer up to a whole request (about 1 MiB).
    // At this many, a newcomer takes the place of the connection that has
    // waited longest for its request; when every one holds a request in
    // hand, it is answered 503. Past twice as many (refused ones linger while
    // their answer drains) they are closed unanswered.
    std::size_t maxOpen = 128;
};

// One accepted connection: reads until its bytes hold a request, hands the
// request over, writes the one answer and closes. Bytes that can never form
// a request are answered with an HTTP error at once; a request that does not
// all arrive in time, or an answer the peer does not read, is let go.
// Lives on the main loop; owned by its listener until it closes.
class McpConnection : public std::enable_shared_from_this<McpConnection> {
  public:
    using Respond = std::function<void(const McpHttpResponse&)>;
    using RequestHandler = std::function<void(const McpHttpRequest&, Respond)>;

    McpConnection(GSocketConnection* connection, MainQueue& queue, RequestHandler handler,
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

  private:
    enum class Phase { reading, handling, writing, draining, closed };

    void readMore();
    void didRead(const std::string& bytes, bool failed);
    void respond(const McpHttpResponse& response);
    void didWrite();

    GSocketConnection* m_connection;
    GCancellable* m_cancellable;
    MainQueue& m_queue;
    RequestHandler m_handler;
    std::function<void(McpConnection*)> m_didClose;
    McpHttpRequestReader m_reader;
    Phase m_phase = Phase::reading;
    std::string m_outgoing;
    McpConnectionLimits m_limits;
    Timer m_arrivalLimit;
    Timer m_writeLimit;
    Timer m_drainLimit;
};

} // namespace morvex
