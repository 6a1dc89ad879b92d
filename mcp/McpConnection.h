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
    // A peer that has sent part of a request and then nothing for this long
    // has gone; its connection and buffer are let go. Clients give up after 30 s.
    std::chrono::milliseconds idleRead{30'000};
    // Each open connection may buffer up to a whole request (about 1 MiB).
    // Past this many, new ones are answered 503; past twice as many (refused
    // ones linger while their answer drains) they are closed unanswered.
    std::size_t maxOpen = 128;
};

// One accepted connection: reads until its bytes hold a request, hands the
// request over, writes the one answer and closes. Bytes that can never form
// a request are answered with an HTTP error at once; a peer that stops
// sending mid-request is let go after a while.
// Lives on the main loop; owned by its listener until it closes.
class McpConnection : public std::enable_shared_from_this<McpConnection> {
  public:
    using Respond = std::function<void(const McpHttpResponse&)>;
    using RequestHandler = std::function<void(const McpHttpRequest&, Respond)>;

    McpConnection(GSocketConnection* connection, MainQueue& queue, RequestHandler handler,
                  std::function<void(McpConnection*)> didClose, std::chrono::milliseconds idleReadLimit);
    ~McpConnection();
    McpConnection(const McpConnection&) = delete;
    McpConnection& operator=(const McpConnection&) = delete;

    void start();
    // Answers `status` with a short error text without reading a request.
    void refuse(int status);
    // Closes at once, answered or not.
    void close();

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
    Timer m_drainLimit;
    std::chrono::milliseconds m_idleReadLimit;
    Timer m_idleLimit;
};

} // namespace morvex
