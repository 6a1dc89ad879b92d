/*
 * Adapts WebSocketClient to the live socket interface. resume() opens the connection and turns its
 * frames and its end into the caller's events, send() hands text to the client and reports the
 * outcome through the queue, and cancel() closes. The shared m_alive flag ties these together:
 * once it is lowered, waiting completions are dropped.
 */
#include "workspace/live/WorkspaceWebSocket.h"

#include "platform/Logger.h"

namespace morvex {

// The queue is held by reference and must outlive the socket. Opening the connection is left to
// resume().
WorkspaceWebSocket::WorkspaceWebSocket(MainQueue& queue, WebSocketRequest request, WebSocketOptions options)
    : m_queue(queue), m_request(std::move(request)), m_client(options) {}

WorkspaceWebSocket::~WorkspaceWebSocket() {
    *m_alive = false;
}

void WorkspaceWebSocket::resume(Events events) {
    // The handlers are captured by value and without `this`, so they do not reach into the socket
    // object. Either one may be empty.
    auto onMessage = std::move(events.onMessage);
    auto onFailure = std::move(events.onFailure);
    m_client.open(m_request, {
                                 .onOpen = {},
                                 .onFrame =
                                     [onMessage](WebSocketClient::Frame frame) {
                                         if (!onMessage) return;
                                         onMessage(Message{frame.kind == WebSocketClient::Frame::Kind::binary
                                                               ? Message::Kind::data
                                                               : Message::Kind::text,
                                                           std::move(frame.bytes)});
                                     },
                                 .onEnd =
                                     [onFailure](Error error) {
                                         // The transport only reconnects; what was refused is worth a line.
                                         if (error.code == kWebSocketTooLarge)
                                             logFault("workspace",
                                                      error.message + " The canvas keeps syncing over HTTP.");
                                         // Moves the error away, so the log line above has to come
                                         // first.
                                         if (onFailure) onFailure(std::move(error));
                                     },
                             });
}

// The flag is never raised again: completions still waiting are dropped, and so are those of any
// later send.
void WorkspaceWebSocket::cancel(std::uint16_t code, std::string reason) {
    *m_alive = false;
    m_client.close(code, std::move(reason));
}

void WorkspaceWebSocket::send(std::string text, SendCompletion completion) {
    // The client queues the frame (or refuses it) at once; the outcome is
    // told on a later turn, as the socket promises.
    auto outcome = m_client.sendText(std::move(text));
    m_queue.post([alive = std::weak_ptr<bool>(m_alive), completion = std::move(completion),
                  outcome = std::move(outcome)] {
        // The lock fails once the socket is gone, and the flag is false after cancel. Either way
        // only the report is dropped; the text was already handed to the client.
        auto flag = alive.lock();
        if (!flag || !*flag || !completion) return;
        completion(outcome);
    });
}

WorkspaceLiveTransport::SocketFactory
workspaceWebSocketFactory(MainQueue& queue, std::function<Result<WebSocketRequest>()> prepare) {
    // `prepare` runs on each call, so every socket gets a newly made request. The queue is
    // captured by reference and must outlive the factory.
    return [&queue, prepare = std::move(prepare)]() -> Result<std::unique_ptr<WorkspaceLiveSocket>> {
        auto request = TRY(prepare ? prepare() : fail("No live address is known."));
        return std::unique_ptr<WorkspaceLiveSocket>(
            std::make_unique<WorkspaceWebSocket>(queue, std::move(request)));
    };
}

} // namespace morvex
