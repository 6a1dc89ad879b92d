/*
 * Checks the client side of opening a WebSocket: splitting the address, writing the upgrade
 * request and judging the server's answer. The parsed endpoint feeds the request, and the key sent
 * there is the one the answer's accept value must match. Refused input comes back as an empty
 * optional or an error result. The last checks find where the response head ends, since frames can
 * follow it in the same bytes.
 */
#include "platform/WebSocketHandshake.h"

#include "platform/Base64.h"

#include <gtest/gtest.h>

using namespace morvex;

TEST(WebSocketHandshake, ReadsWebSocketAddresses) {
    struct Case {
        const char* url;
        bool valid;
        bool secure = false;
        std::string host = {};
        std::uint16_t port = 0;
        std::string target = {};
        std::string connectURI = {};
    };
    // Without a port the scheme decides: 80 for ws, 443 for https. `connectURI` spells the port
    // out and leaves path and query to `target`. An IPv6 host loses its brackets in `host` but
    // keeps them in `connectURI`, where they part address from port. Escapes such as %20 stay as
    // written.
    const Case cases[] = {
        {"ws://example.com/documents/1/live", true, false, "example.com", 80, "/documents/1/live",
         "http://example.com:80/"},
        {"wss://example.com:8443/a/b?c=d", true, true, "example.com", 8443, "/a/b?c=d",
         "https://example.com:8443/"},
        {"https://example.com", true, true, "example.com", 443, "/", "https://example.com:443/"},
        {"http://[::1]:9000/live", true, false, "::1", 9000, "/live", "http://[::1]:9000/"},
        {"ws://example.com/a%20b", true, false, "example.com", 80, "/a%20b", "http://example.com:80/"},
        {"ftp://example.com/", false},
        {"ws:///no-host", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto endpoint = parseWebSocketURL(c.url);
        ASSERT_EQ(endpoint.has_value(), c.valid);
        if (!endpoint) continue;
        EXPECT_EQ(endpoint->secure, c.secure);
        EXPECT_EQ(endpoint->host, c.host);
        EXPECT_EQ(endpoint->port, c.port);
        EXPECT_EQ(endpoint->target, c.target);
        EXPECT_EQ(endpoint->connectURI, c.connectURI);
    }
}

TEST(WebSocketHandshake, RequestCarriesTheUpgradeAndRefusesHeadersThatBreakLines) {
    auto key = newWebSocketKey();
    EXPECT_EQ(base64Decode(key).value_or("").size(), 16u);
    EXPECT_NE(key, newWebSocketKey());

    // The port is not the default and the address has a query, so both must reach the request.
    auto endpoint = *parseWebSocketURL("ws://127.0.0.1:8123/documents/x/live?v=2");
    auto request = webSocketHandshakeRequest(endpoint, {{"Authorization", "Bearer t"}}, key);
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_TRUE(request->starts_with("GET /documents/x/live?v=2 HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n"));
    for (auto line : {"Upgrade: websocket\r\n", "Connection: Upgrade\r\n", "Sec-WebSocket-Version: 13\r\n",
                      "Authorization: Bearer t\r\n"})
        EXPECT_TRUE(request->contains(line)) << line;
    EXPECT_TRUE(request->contains("Sec-WebSocket-Key: " + key + "\r\n"));
    EXPECT_TRUE(request->ends_with("\r\n\r\n"));

    // A line break inside a value would end the line early and start another header; a name that
    // is empty or has a space makes a malformed line. The request is refused, not repaired.
    for (HttpHeaders headers : {HttpHeaders{{"Authorization", "Bearer t\r\nX-Evil: 1"}},
                                HttpHeaders{{"Bad Name", "v"}}, HttpHeaders{{"", "v"}}}) {
        SCOPED_TRACE(headers[0].first);
        EXPECT_FALSE(webSocketHandshakeRequest(endpoint, headers, key));
    }
}

TEST(WebSocketHandshake, ChecksTheServersAnswer) {
    // The sample key and answer every WebSocket implementation is checked against.
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    EXPECT_EQ(webSocketAccept(key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    const std::string accept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    // The accepted row uses these lines, so the check must ignore case in the protocol name and
    // find Upgrade among several tokens.
    const std::string upgrade = "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n";
    struct Case {
        const char* label;
        std::string head;
        std::string error;
    };
    // An empty `error` means the answer is accepted. In the last row the required headers are
    // present, yet one line without a colon still fails the whole answer.
    const Case cases[] = {
        {"accepted", "HTTP/1.1 101 Switching Protocols\r\n" + upgrade + accept + "\r\n", ""},
        {"refused", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
         "The server refused the WebSocket connection (HTTP 403)."},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "The server did not answer with HTTP."},
        {"no upgrade", "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n" + accept + "\r\n",
         "The server did not switch the connection to WebSocket."},
        {"wrong accept",
         "HTTP/1.1 101 Switching Protocols\r\n" + upgrade + "Sec-WebSocket-Accept: AAAA\r\n\r\n",
         "The server's WebSocket accept key does not match the request."},
        {"extension not offered",
         "HTTP/1.1 101 Switching Protocols\r\n" + upgrade + accept +
             "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n",
         "The server chose a WebSocket extension or subprotocol that was not offered."},
        {"broken header line",
         "HTTP/1.1 101 Switching Protocols\r\n" + upgrade + "garbage\r\n" + accept + "\r\n",
         "The server's answer has a broken header."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = checkWebSocketHandshake(c.head, key);
        EXPECT_EQ(result ? std::string() : result.error().message, c.error);
    }

    // Until the blank line has arrived there is no size to give.
    EXPECT_EQ(webSocketResponseHeadSize("HTTP/1.1 101 OK\r\nA: b\r\n"), std::nullopt);
    // 17 bytes of status line, 6 of header and 2 of blank line make 25; the byte 0x81 behind them
    // is not counted.
    EXPECT_EQ(webSocketResponseHeadSize("HTTP/1.1 101 OK\r\nA: b\r\n\r\n\x81\x00"), 25u)
        << "frames follow the head";
}
