#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The wire form of WebSocket frames, without sockets: what a client sends and
// how it reads what a server sends.

enum class WebSocketOpcode : std::uint8_t {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
};

inline constexpr std::uint16_t kWebSocketCloseNormal = 1000;
inline constexpr std::uint16_t kWebSocketCloseGoingAway = 1001;
inline constexpr std::uint16_t kWebSocketCloseProtocolError = 1002;
inline constexpr std::uint16_t kWebSocketCloseNoStatus = 1005;
inline constexpr std::uint16_t kWebSocketCloseInvalidPayload = 1007;
inline constexpr std::uint16_t kWebSocketCloseTooBig = 1009;

// Control frames carry at most this many payload bytes.
inline constexpr std::size_t kWebSocketMaxControlPayload = 125;

using WebSocketMask = std::array<unsigned char, 4>;

// A fresh, unpredictable mask for the next client frame.
WebSocketMask newWebSocketMask();

// One whole (final) frame. A client masks every frame it sends; a server
// never does (no mask).
std::string encodeWebSocketFrame(WebSocketOpcode opcode, std::string_view payload,
                                 std::optional<WebSocketMask> mask, bool final = true);
// The payload of a close frame: the code, then as much of `reason` as fits in
// a control frame without cutting a character.
std::string webSocketClosePayload(std::uint16_t code, std::string_view reason);

// What a server's frames amount to, in the order they came.
struct WebSocketEvent {
    enum class Kind { text, binary, ping, pong, close, failure };
    Kind kind = Kind::text;
    // The message, the ping or pong payload, the close reason, or what was
    // wrong (failure).
    std::string bytes;
    // close: the server's code (1005 when it gave none); failure: the code to
    // close the connection with.
    std::uint16_t code = 0;
};

// Reads a server's frame stream as it arrives, in pieces of any size. Text
// and binary messages are assembled from their fragments; control frames may
// come between fragments. `maxMessageSize` bounds the running total of a
// message: a frame whose header announces more than the rest of the allowance
// fails (1009) before any of its payload is read, so no more than that is
// ever held. After a close or a failure the decoder reads nothing more.
class WebSocketFrameDecoder {
  public:
    explicit WebSocketFrameDecoder(std::uint64_t maxMessageSize);

    std::vector<WebSocketEvent> feed(std::string_view bytes);
    bool stopped() const { return m_stopped; }

  private:
    struct FrameHead {
        bool final = true;
        WebSocketOpcode opcode = WebSocketOpcode::text;
        std::uint64_t length = 0;
    };

    // Reads header bytes from `bytes` at `at`; a complete header starts a frame.
    std::optional<WebSocketEvent> readHead(std::string_view bytes, std::size_t& at);
    std::optional<WebSocketEvent> startFrame(FrameHead head);
    std::optional<WebSocketEvent> finishFrame();
    std::optional<WebSocketEvent> finishControl(WebSocketOpcode opcode);
    WebSocketEvent fail(std::uint16_t code, std::string what);

    std::uint64_t m_maxMessageSize;
    std::string m_head;
    std::optional<FrameHead> m_frame;
    std::uint64_t m_remaining = 0;
    std::string m_control;
    std::optional<WebSocketOpcode> m_messageKind;
    std::string m_message;
    bool m_stopped = false;
};

} // namespace morvex
