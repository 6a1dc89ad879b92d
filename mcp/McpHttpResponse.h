#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The one answer of a connection.
struct McpHttpResponse {
    int status = 200;
    // Absent means an empty body.
    std::optional<nlohmann::ordered_json> body = std::nullopt;
    // Sent as "Mcp-Session-Id" (the answer to "initialize" only).
    std::optional<std::string> sessionID = std::nullopt;
    // A body already written as compact JSON, sent as it is in place of
    // `body`: an answer that never changes is written once, not per request.
    std::optional<std::string> writtenBody = std::nullopt;

    // The bytes on the wire: the head with CR LF line ends, then the compact
    // JSON body. Every answer says "Content-Type: application/json" and
    // "Connection: close"; none carries cross-origin headers. A body that
    // cannot be written goes out empty.
    std::string serialize() const;

    static std::string_view reasonPhrase(int status);
};

} // namespace morvex
