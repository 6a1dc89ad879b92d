#pragma once

#include "platform/Error.h"
#include "platform/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The opening handshake of a WebSocket client, without sockets: the address,
// the request, and the check of the server's answer.

// Where a connection goes, read from its ws, wss, http or https address.
struct WebSocketEndpoint {
    bool secure = false;
    // Without the brackets of an IPv6 address.
    std::string host;
    std::uint16_t port = 80;
    // Path and query, "/" at least, in the form sent on the request line.
    std::string target;
    // The http or https form of the address: the system's proxy settings are
    // those of plain web requests to the same server.
    std::string connectURI;
};

// None for an address that is not a ws, wss, http or https one with a host.
std::optional<WebSocketEndpoint> parseWebSocketURL(const std::string& url);

// A fresh key: 16 random bytes in base64.
std::string newWebSocketKey();
// The accept value a server must answer `key` with.
std::string webSocketAccept(std::string_view key);

// The opening request. Fails when a header's name or value would break the
// request's lines, rather than sending what a server could misread.
Result<std::string> webSocketHandshakeRequest(const WebSocketEndpoint& endpoint, const HttpHeaders& headers,
                                              std::string_view key);

// Longest response head read before the server is given up on.
inline constexpr std::size_t kWebSocketMaxResponseHead = 16 * 1024;

// The size of the response head at the start of `received`, through its
// blank line, once it has all arrived.
std::optional<std::size_t> webSocketResponseHeadSize(std::string_view received);

// Checks the server's response head (status line, headers and blank line):
// 101, an upgrade to websocket and the accept value of `key`, with nothing
// the request did not offer. The error says what was wrong, with the status
// when it was not 101.
Result<void> checkWebSocketHandshake(std::string_view head, std::string_view key);

} // namespace morvex
