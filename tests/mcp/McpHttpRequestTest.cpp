/*
 * Covers the two ways of reading an HTTP request: a parser that takes a whole buffer, and a reader
 * that collects pieces as they arrive. The parser gives a request or nothing, so it does not tell
 * an unfinished buffer from an invalid one. The reader does, with separate states for needing
 * more, being complete, never becoming valid and being too large. Its last three states are final
 * for the connection's bytes so far, and the tests append again after two of them to show it.
 */
#include "mcp/McpHttpRequest.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// The body is compared only when the buffer parses, so rows without a body and rejected rows can
// leave it at its empty default.
struct ParseCase {
    std::string name;
    std::string buffer;
    bool parses;
    std::string body = {};
};

TEST(McpHttpRequestTest, AcceptsOnlyWholeValidRequests) {
    // Exactly the largest body allowed, 1048576 bytes. The row one past the limit also supplies
    // all of its 1048577 bytes, so it is refused for its size and not for a missing byte.
    const std::string oneMiB(McpHttpRequest::kMaxBodyBytes, 'x');
    // Only the exact method POST must declare a length, so the lower-case "post" passes without
    // one. A declared length holds for GET too: 3 bytes promised and 2 sent is incomplete. With
    // lengths 9 and 2 the last one counts, and the two bytes "{}" suffice, but an unreadable
    // length spoils the request even after a good one. Runs of spaces separate words like a single
    // space, though there must be exactly three words.
    const ParseCase cases[] = {
        {"post with its body", "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", true, "{}"},
        {"bytes after the body are ignored", "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}abcde", true,
         "{}"},
        {"body still incomplete", "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{", false},
        {"head still incomplete", "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n", false},
        {"post without a length", "POST /mcp HTTP/1.1\r\n\r\n{}", false},
        {"length that is not a number", "POST /mcp HTTP/1.1\r\nContent-Length: two\r\n\r\n{}", false},
        {"negative length", "POST /mcp HTTP/1.1\r\nContent-Length: -1\r\n\r\n{}", false},
        {"length one past the limit", "POST /mcp HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n" + oneMiB + "x",
         false},
        {"length at the limit", "POST /mcp HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + oneMiB, true,
         oneMiB},
        {"length with a plus sign", "POST /mcp HTTP/1.1\r\nContent-Length: +2\r\n\r\n{}", true, "{}"},
        {"length beyond 64 bits", "POST /mcp HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n{}",
         false},
        {"length header in capitals", "POST /mcp HTTP/1.1\r\nCONTENT-LENGTH: 2\r\n\r\n{}", true, "{}"},
        {"space before the colon", "POST /mcp HTTP/1.1\r\nContent-Length : 2\r\n\r\n{}", false},
        {"last length wins", "POST /mcp HTTP/1.1\r\nContent-Length: 9\r\nContent-Length: 2\r\n\r\n{}", true,
         "{}"},
        {"bad length after a good one",
         "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: x\r\n\r\n{}", false},
        {"get without headers", "GET / HTTP/1.1\r\n\r\n", true},
        {"get with a declared body", "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", false},
        {"runs of spaces in the request line", "GET   /   HTTP/1.1\r\n\r\n", true},
        {"two words", "GET /\r\n\r\n", false},
        {"four words", "GET /a b HTTP/1.1\r\n\r\n", false},
        {"lines ended by LF alone", "GET / HTTP/1.1\n\n", false},
        {"head that is not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", false},
        {"lower-case post needs no length", "post /mcp HTTP/1.1\r\n\r\n", true},
        {"options without a body", "OPTIONS /mcp HTTP/1.1\r\n\r\n", true},
        {"chunked coding is not read",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = McpHttpRequest::parse(c.buffer);
        ASSERT_EQ(request.has_value(), c.parses);
        if (request) {
            EXPECT_EQ(request->body, c.body);
        }
    }
}

TEST(McpHttpRequestTest, ReadsTheRequestLineAndItsHeaders) {
    // The second accept line replaces the first, and blanks and tabs around a value are removed.
    // Only the first colon of a line separates name from value, so the port in Host and the scheme
    // in Origin survive. The query stays part of the path.
    auto request = McpHttpRequest::parse("GET /mcp?x=a:b HTTP/1.1\r\n"
                                         "Accept: text/html\r\n"
                                         "accept:  application/json, text/event-stream\t\r\n"
                                         "Mcp-Session-Id:   ABC  \r\n"
                                         "Host: 127.0.0.1:7357\r\n"
                                         "Origin: http://localhost:3000\r\n"
                                         "content-TYPE: application/json; charset=utf-8\r\n\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->path, "/mcp?x=a:b");
    EXPECT_EQ(request->accept, "application/json, text/event-stream");
    EXPECT_EQ(request->sessionID, "ABC");
    EXPECT_EQ(request->host, "127.0.0.1:7357");
    EXPECT_EQ(request->origin, "http://localhost:3000");
    EXPECT_EQ(request->contentType, "application/json; charset=utf-8");
    EXPECT_EQ(request->body, "");
}

TEST(McpHttpRequestTest, SessionHeaderWithoutValueIsNoHeaderButBlanksAreAnEmptyOne) {
    struct Case {
        std::string line;
        std::optional<std::string> sessionID;
    };
    // Nothing after the colon means no session id at all, while three blanks count as a value that
    // is trimmed to empty text. Callers can tell the two apart through the optional.
    const Case cases[] = {
        {"Mcp-Session-Id:", std::nullopt},
        {"Mcp-Session-Id:   ", ""},
        {"Mcp-Session-Id: a:b", "a:b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto request = McpHttpRequest::parse("GET / HTTP/1.1\r\n" + c.line + "\r\n\r\n");
        ASSERT_TRUE(request);
        EXPECT_EQ(request->sessionID, c.sessionID);
    }
}

TEST(McpHttpRequestTest, ReaderFindsARequestSentOneByteAtATime) {
    const std::string request = "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
    McpHttpRequestReader reader;
    // Stops one byte short of the end, so every shorter prefix must ask for more, including the
    // one that has the full head and only "{" of the body.
    for (std::size_t i = 0; i + 1 < request.size(); ++i)
        ASSERT_EQ(reader.append(request.substr(i, 1)), McpHttpRequestReader::Status::needsMore) << i;
    ASSERT_EQ(reader.append(request.substr(request.size() - 1)), McpHttpRequestReader::Status::complete);
    EXPECT_EQ(reader.request()->body, "{}");
    // Bytes that arrive after completion do not start a second request; the reader keeps the
    // first.
    EXPECT_EQ(reader.append("GET / HTTP/1.1\r\n\r\n"), McpHttpRequestReader::Status::complete);
    EXPECT_EQ(reader.request()->method, "POST");
}

TEST(McpHttpRequestTest, ReaderGivesUpOnHeadsThatCanNeverBeValid) {
    McpHttpRequestReader invalid;
    // The head is finished and lacks the length a POST needs, so no further bytes could repair it.
    // The verdict stays the same when more data comes.
    EXPECT_EQ(invalid.append("POST /mcp HTTP/1.1\r\n\r\n"), McpHttpRequestReader::Status::neverValid);
    EXPECT_EQ(invalid.append("more"), McpHttpRequestReader::Status::neverValid);

    // Sends 1000-byte pieces without a line break, so the head never ends. The bound on the bytes
    // sent ends the loop even if the reader never gave up, and the status check then fails.
    McpHttpRequestReader endless;
    const std::string line(1000, 'a');
    auto status = McpHttpRequestReader::Status::needsMore;
    std::size_t sent = 0;
    while (status == McpHttpRequestReader::Status::needsMore &&
           sent <= McpHttpRequestReader::kMaxHeadBytes + 1000) {
        status = endless.append(line);
        sent += line.size();
    }
    EXPECT_EQ(status, McpHttpRequestReader::Status::tooLarge);
    // Shows that the reader did not give up before the limit was passed.
    EXPECT_GT(sent, McpHttpRequestReader::kMaxHeadBytes);
}

} // namespace
} // namespace morvex
