/*
 * Speaks HTTP by hand over one loopback socket, a request at a time. post() connects if no socket
 * is held, sends, and has fill() append what arrives to m_buffer, which the head parsing, sized
 * bodies and chunkedBody() all read by offset. Those offsets count from the start of the current
 * answer, so a finished answer is erased before the next request, or dropped when connect() clears
 * the buffer.
 */
#include "bench/KeepAliveClient.h"

#include "tests/mcp/LoopbackClient.h"

#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex::bench {

namespace {

constexpr std::size_t kReadSize = 65'536;
constexpr time_t kReadLimitSeconds = 30;

std::optional<std::string> headerValue(std::string_view head, std::string_view name) {
    // Starting at the first line break skips the status line.
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        std::size_t end = head.find("\r\n", at + 2);
        auto line =
            head.substr(at + 2, end == std::string_view::npos ? std::string_view::npos : end - at - 2);
        auto colon = line.find(':');
        // The colon must sit right after the name, so a longer header with the same beginning does
        // not match.
        if (colon != std::string_view::npos && colon == name.size() &&
            g_ascii_strncasecmp(line.data(), name.data(), name.size()) == 0) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return std::string(value);
        }
        at = end;
    }
    return std::nullopt;
}

} // namespace

KeepAliveClient::~KeepAliveClient() {
    disconnect();
}

bool KeepAliveClient::connect() {
    m_fd = test::connectToLoopback(m_port);
    if (m_fd < 0) return false;
    // A recv that waits this long fails, which fill() reports like an ended connection.
    timeval limit{kReadLimitSeconds, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Bytes left from an earlier connection would otherwise be parsed as the start of the next
    // answer.
    m_buffer.clear();
    return true;
}

void KeepAliveClient::disconnect() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// The size is the buffer's total, not an amount to add, so callers pass m_buffer.size() + 1 to
// wait for any further data.
bool KeepAliveClient::fill(std::size_t size) {
    char chunk[kReadSize];
    while (m_buffer.size() < size) {
        auto count = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (count <= 0) return false;
        m_buffer.append(chunk, static_cast<std::size_t>(count));
    }
    return true;
}

// Expects `from` at a chunk's size line. For "5\r\nhello\r\n0\r\n\r\n" at 0, the data starts at 3
// and the next size line at 10; the zero chunk then ends at 15, and that much is erased.
std::optional<std::string> KeepAliveClient::chunkedBody(std::size_t from) {
    std::string body;
    while (true) {
        std::size_t lineEnd;
        while ((lineEnd = m_buffer.find("\r\n", from)) == std::string::npos)
            if (!fill(m_buffer.size() + 1)) return std::nullopt;
        auto size = std::strtoul(m_buffer.c_str() + from, nullptr, 16);
        from = lineEnd + 2;
        if (!fill(from + size + 2)) return std::nullopt;
        body.append(m_buffer, from, size);
        from += size + 2;
        if (size == 0) {
            m_buffer.erase(0, from);
            return body;
        }
    }
}

KeepAliveClient::Reply KeepAliveClient::post(const std::string& body,
                                             const std::optional<std::string>& session) {
    Reply reply;
    std::string request =
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
        "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
    if (session) request += "Mcp-Session-Id: " + *session + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // A connection the server has closed since its last answer fails at the
    // first send or read, and is made again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Only a kept connection earns the second attempt; a failure on a fresh one returns status
        // 0.
        bool reused = m_fd >= 0;
        if (!reused && !connect()) return reply;
        // Sending to a closed peer can still succeed, so the first byte of the answer is awaited
        // too. MSG_NOSIGNAL turns a SIGPIPE into an error return.
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 || !fill(1)) {
            disconnect();
            if (reused) continue;
            return reply;
        }
        std::size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill(m_buffer.size() + 1)) return disconnect(), reply;
        std::string head = m_buffer.substr(0, headEnd);
        std::size_t bodyStart = headEnd + 4;
        if (head.size() < 12) return disconnect(), reply;
        // In "HTTP/1.1 200" the code starts at offset 9 and ends at 12, hence the length check.
        reply.status = std::atoi(head.c_str() + 9);
        reply.session = headerValue(head, "Mcp-Session-Id");
        auto closes = headerValue(head, "Connection");
        bool closing = closes && g_ascii_strcasecmp(closes->c_str(), "close") == 0;
        if (auto length = headerValue(head, "Content-Length")) {
            std::size_t size = std::stoul(*length);
            // A fresh Reply drops the status already parsed, so a cut-off body counts as no
            // answer.
            if (!fill(bodyStart + size)) return disconnect(), Reply{};
            reply.body = m_buffer.substr(bodyStart, size);
            m_buffer.erase(0, bodyStart + size);
        } else if (auto coding = headerValue(head, "Transfer-Encoding"); coding && *coding == "chunked") {
            auto chunked = chunkedBody(bodyStart);
            if (!chunked) return disconnect(), Reply{};
            reply.body = std::move(*chunked);
        } else {
            // Without a length or chunking, the body runs until reading fails, and the socket
            // cannot be reused.
            while (fill(m_buffer.size() + 1)) {
            }
            reply.body = m_buffer.substr(bodyStart);
            closing = true;
        }
        if (closing) disconnect();
        return reply;
    }
    return reply;
}

} // namespace morvex::bench
