#pragma once

#include "platform/MainQueue.h"
#include "platform/WebSocketClient.h"
#include "workspace/client/WorkspaceLimits.h"
#include "workspace/live/WorkspaceLiveSocket.h"
#include "workspace/live/WorkspaceLiveTransport.h"

#include <functional>
#include <memory>

namespace morvex {

// The live socket over a real WebSocket connection. Its completions and
// events are delivered through `queue`, never inside the call that caused them.
// A message longer than a whole canvas state ends the connection.
class WorkspaceWebSocket final : public WorkspaceLiveSocket {
  public:
    static constexpr WebSocketOptions defaultOptions() {
        return WebSocketOptions{.maxIncomingPayloadSize = WorkspaceLimits::documentBytes};
    }

    WorkspaceWebSocket(MainQueue& queue, WebSocketRequest request,
                       WebSocketOptions options = defaultOptions());
    ~WorkspaceWebSocket() override;

    void resume(Events events) override;
    void cancel(std::uint16_t code, std::string reason = {}) override;
    void send(std::string text, SendCompletion completion) override;

  private:
    MainQueue& m_queue;
    WebSocketRequest m_request;
    WebSocketClient m_client;
    // Cleared by cancel and destruction, so deferred completions see it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The transport's socket factory: each call asks `prepare` for the address
// and headers of the document's live connection (the hub's socket request:
// ws/wss URL, bearer token, protocol header, 60 s timeout) and makes a new,
// not yet started socket for it; a failure of `prepare` is passed on.
WorkspaceLiveTransport::SocketFactory
workspaceWebSocketFactory(MainQueue& queue, std::function<Result<WebSocketRequest>()> prepare);

} // namespace morvex
