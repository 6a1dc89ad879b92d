/*
 * Pins the exact bytes an McpHttpResponse turns into on the wire and the phrase it gives for a
 * status code. Both tests walk a table of rows and compare strings, with no socket or server
 * involved. Since the whole output is compared, a change in header order, spacing or length breaks
 * a row. Rows run under a trace of their name or status, so a failure tells which one it was.
 */
#include "mcp/McpHttpResponse.h"

#include <cmath>
#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(McpHttpResponseTest, WritesTheHeadInItsFixedOrder) {
    struct Case {
        std::string name;
        McpHttpResponse response;
        std::string bytes;
    };
    // The ordered type keeps insertion order, so jsonrpc comes before id in the expected text; the
    // plain json type would sort the keys and put id first.
    nlohmann::ordered_json body;
    body["jsonrpc"] = "2.0";
    body["id"] = 1;
    // Content-Length counts body bytes: the JSON-RPC body is 24, {"id":2} is 8, and no body gives
    // 0. NaN has no JSON form, so its row expects an empty body while the status stays 200.
    const Case cases[] = {
        {"accepted without a body", McpHttpResponse{202},
         "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: "
         "close\r\n\r\n"},
        {"session header between type and length", McpHttpResponse{200, body, "ABC"},
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nMcp-Session-Id: ABC\r\nContent-Length: "
         "24\r\nConnection: close\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1}"},
        {"written body sent as it is", McpHttpResponse{200, std::nullopt, std::nullopt, R"({"id":2})"},
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\nConnection: "
         "close\r\n\r\n{\"id\":2}"},
        {"status outside the table", McpHttpResponse{500},
         "HTTP/1.1 500 Error\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: "
         "close\r\n\r\n"},
        {"body that cannot be written goes out empty", McpHttpResponse{200, nlohmann::ordered_json(NAN)},
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: "
         "close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.response.serialize(), c.bytes);
    }
}

TEST(McpHttpResponseTest, NamesEveryStatusItSends) {
    struct Case {
        int status;
        std::string_view phrase;
    };
    // 418 is the row that falls back to the general phrase, as 500 does in the test above.
    const Case cases[] = {{200, "OK"},
                          {202, "Accepted"},
                          {204, "No Content"},
                          {400, "Bad Request"},
                          {403, "Forbidden"},
                          {404, "Not Found"},
                          {405, "Method Not Allowed"},
                          {413, "Content Too Large"},
                          {415, "Unsupported Media Type"},
                          {431, "Request Header Fields Too Large"},
                          {501, "Not Implemented"},
                          {503, "Service Unavailable"},
                          {418, "Error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(McpHttpResponse::reasonPhrase(c.status), c.phrase);
    }
}

} // namespace
} // namespace morvex
