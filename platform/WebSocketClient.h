#pragma once

#include "platform/Error.h"
#include "platform/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace morvex {

// Codes of the errors that end a WebSocket connection.
inline constexpr std::string_view kWebSocketInvalidURL = "websocket.invalidURL";
inline constexpr std::string_view kWebSocketTimedOut = "websocket.timedOut";
// The handshake failed: refused, not a WebSocket endpoint, rejected request.
inline constexpr std::string_view kWebSocketConnectFailed = "websocket.connectFailed";
// The server closed the connection, or it broke.
inline constexpr std::string_view kWebSocketClosed = "websocket.closed";
// The server sent a message longer than `maxIncomingPayloadSize`; the
// connection was closed with 1009 (message too big).
inline constexpr std::string_view kWebSocketTooLarge = "websocket.tooLarge";

struct WebSocketRequest {
    // ws, wss, http or https.
    std::string url;
    HttpHeaders headers = {};
    // Longest wait for the opening handshake.
    std::chrono::milliseconds timeout{60'000};
};

struct WebSocketOptions {
    // Largest message accepted from the server, counted as its fragments
    // arrive: a frame that would carry a message past it closes the
    // connection with kWebSocketTooLarge before its bytes are read. Callers
    // set it from what their protocol can carry.
    std::uint64_t maxIncomingPayloadSize = 128 * 1024;
};

// One client WebSocket connection over a GIO socket (TLS for wss and https,
// the system's proxy settings), on the thread whose GLib main context runs
// the loop. Handlers run there, on later turns of the loop, never
// inside a call of this class; a handler may destroy the client.
class WebSocketClient {
  public:
    struct Frame {
        enum class Kind { text, binary };
        Kind kind = Kind::text;
        std::string bytes;
    };

    struct Handlers {
        // The handshake succeeded; frames sent before it go out now.
        std::function<void()> onOpen;
        std::function<void(Frame)> onFrame;
        // The connection could not be opened, broke or was closed by the
        // server; the message says which (with the close code). Runs at most
        // once, and nothing runs after it.
        std::function<void(Error)> onEnd;
    };

    explicit WebSocketClient(WebSocketOptions options = {});
    // Closes the connection (1001, going away) if it is open; no handler runs
    // afterwards.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts the opening handshake. Called once.
    void open(WebSocketRequest request, Handlers handlers);
    // Queues one text frame: sent at once when open, after the handshake while
    // opening. Fails once the connection is closed or ended, or before `open`.
    Result<void> sendText(std::string text);
    // Starts the closing handshake with `code` and `reason`; a connection
    // still opening is abandoned. No handler runs afterwards.
    void close(std::uint16_t code, std::string reason = {});

    bool isOpen() const;

    struct State;

  private:
    std::shared_ptr<State> m_state;
};

} // namespace morvex
