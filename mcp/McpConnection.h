#pragma once

#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "platform/MainQueue.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GSocketConnection GSocketConnection;

namespace morvex {

// One accepted connection: reads until its bytes hold a request, hands the
// request over, writes the one answer and closes. Bytes that never form a
// request get no answer; the connection closes when the peer stops sending.
// Lives on the main loop; owned by its listener until it closes.
class McpConnection : public std::enable_shared_from_this<McpConnection> {
  public:
    using Respond = std::function<void(const McpHttpResponse&)>;
    using RequestHandler = std::function<void(const McpHttpRequest&, Respond)>;

    McpConnection(GSocketConnection* connection, MainQueue& queue, RequestHandler handler,
                  std::function<void(McpConnection*)> didClose);
    ~McpConnection();
    McpConnection(const McpConnection&) = delete;
    McpConnection& operator=(const McpConnection&) = delete;

    void start();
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
};

} // namespace morvex
