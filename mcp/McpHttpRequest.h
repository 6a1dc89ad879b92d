#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// One HTTP/1.1 request to the endpoint. Only what the endpoint reads is kept:
// the request line's method and raw target, three headers for the protocol
// and three for the checks that keep web pages out, and a body of declared
// length.
struct McpHttpRequest {
    // The largest body accepted.
    static constexpr std::size_t kMaxBodyBytes = 1'048'576;

    std::string method;
    // The raw request target, query included, not percent-decoded.
    std::string path;
    // Empty when the header is absent.
    std::string accept;
    std::string body;
    std::optional<std::string> sessionID;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> contentType;

    // The request at the start of `buffer`, or none: not complete yet, or
    // never acceptable (no CR LF CR LF, a head that is not UTF-8, a request
    // line of other than three words, a POST without a usable length, a length
    // outside 0...kMaxBodyBytes). Bytes after the body are ignored.
    static std::optional<McpHttpRequest> parse(std::string_view buffer);
};

// Collects the bytes of one connection until they hold a request. Only the
// head is searched again as bytes arrive, so a request sent a byte at a time
// costs no more than one sent whole.
class McpHttpRequestReader {
  public:
    // A head may not grow past this without its blank line; the buffer never
    // holds more than this plus a whole body.
    static constexpr std::size_t kMaxHeadBytes = 65'536;

    enum class Status {
        // Not a whole request yet.
        needsMore,
        // `request()` holds it; later bytes are ignored.
        complete,
        // The head can never form a request; later bytes are dropped unread.
        neverValid,
        // No blank line within kMaxHeadBytes.
        tooLarge,
    };

    Status append(std::string_view bytes);
    Status status() const { return m_status; }
    // Whether any byte has arrived.
    bool hasBegun() const { return !m_buffer.empty() || m_status != Status::needsMore; }
    // The HTTP status that answers bytes that never form a request: 400 for
    // a malformed head, 413 for a body past the limit, 431 for a head past
    // its limit, 501 for an encoded (chunked) body. None otherwise.
    std::optional<int> refusal() const { return m_refusal; }
    const std::optional<McpHttpRequest>& request() const { return m_request; }

  private:
    std::string m_buffer;
    // Where the search for the end of the head goes on.
    std::size_t m_searchFrom = 0;
    // Bytes the whole request needs, once its head is read.
    std::optional<std::size_t> m_requestLength;
    Status m_status = Status::needsMore;
    std::optional<int> m_refusal;
    std::optional<McpHttpRequest> m_request;
};

} // namespace morvex
