#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// Runs `work` on a thread of its own while this thread's GLib main context
// serves whatever listens on it, until `work` returns.
void serveWhile(const std::function<void()>& work);

struct RawExchange {
    // Each piece is sent on its own, a moment after the one before.
    std::vector<std::string> pieces;
    // Shut the sending side after the last piece, as a client that is done does.
    bool halfClose = true;
    // The longest wait for each read, so a fault fails instead of hanging.
    std::chrono::seconds limit{20};
};

// A socket connected to 127.0.0.1:`port`; -1 when it cannot connect.
int connectToLoopback(std::uint16_t port);

// Connects to 127.0.0.1:`port`, sends, and reads until the server closes.
// Blocking; gives up when a read waits longer than the exchange's limit.
std::string exchangeBytes(std::uint16_t port, const RawExchange& exchange);

struct ParsedResponse {
    int status = 0;
    // In the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The bytes of a JSON-RPC POST to "/mcp" as an MCP client over Streamable
// HTTP sends it, one request per connection.
std::string mcpPostRequest(std::uint16_t port, const std::string& body,
                           const std::optional<std::string>& sessionID = std::nullopt);

// The first HTTP response in `bytes`; none when there is none.
std::optional<ParsedResponse> parseResponse(const std::string& bytes);

} // namespace morvex::test
