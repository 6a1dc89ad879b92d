/*
 * Parses HTTP/1.1 requests out of raw bytes, whether they arrive whole or in pieces. Both ways go
 * through parseHead, which turns the text before the blank line into header fields and a body
 * length, or into the HTTP status that refuses it. The reader looks for the blank line, reads the
 * head to learn how many bytes the request needs, waits for them, then has parse build the result
 * from its buffer. Once its status leaves needsMore it never changes again, and the buffer has
 * been emptied.
 */
#include "mcp/McpHttpRequest.h"

#include "mcp/AsciiText.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <expected>
#include <vector>

namespace morvex {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// What a head says; its body is not yet looked at.
struct RequestHead {
    McpHttpRequest request;
    std::size_t bodyLength = 0;
};

// Even empty text gives one piece, so parseHead can take lines.front() unchecked. The pieces are
// views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    for (auto piece : split(line, " "))
        if (!piece.empty()) result.push_back(piece);
    return result;
}

std::string_view trimmed(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A line split at its first colon with empty pieces dropped, so leading
// colons are skipped and a name or value that is empty makes no header.
std::optional<std::pair<std::string_view, std::string_view>> headerField(std::string_view line) {
    // Only the first colon after the name splits, so "Host: a:80" gives "Host" and " a:80"; the
    // blank is trimmed by the caller.
    auto nameStart = line.find_first_not_of(':');
    if (nameStart == std::string_view::npos) return std::nullopt;
    auto colon = line.find(':', nameStart);
    if (colon == std::string_view::npos || colon + 1 == line.size()) return std::nullopt;
    return std::pair{line.substr(nameStart, colon - nameStart), line.substr(colon + 1)};
}

// A decimal integer with an optional sign, digits only, within 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Checked after the sign is taken off, so a lone "-" is refused as empty and "+-5" for its
    // second sign.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its sign so that the most negative value still fits.
    std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    // from_chars takes a leading minus but no plus, which is why "+5" reaches it as "5".
    auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

// A head that can never form a request, by the status that answers it.
using HeadRefusal = int;
constexpr HeadRefusal kBadRequest = 400;
constexpr HeadRefusal kBodyTooLarge = 413;
constexpr HeadRefusal kNotImplemented = 501;

std::expected<RequestHead, HeadRefusal> parseHead(std::string_view head) {
    if (!isValidUtf8(head)) return std::unexpected(kBadRequest);
    auto lines = split(head, "\r\n");
    auto requestLine = words(lines.front());
    if (requestLine.size() != 3) return std::unexpected(kBadRequest);

    RequestHead result;
    result.request.method = std::string(requestLine[0]);
    result.request.path = std::string(requestLine[1]);
    std::optional<std::int64_t> declaredLength;
    // Requests other than POST may leave the length out. A Content-Length header still replaces
    // this 0, so an unreadable one is refused for them too.
    if (result.request.method != "POST") declaredLength = 0;
    bool encodedBody = false;

    // The request line is tried as a header line too; its name never matches.
    for (auto line : lines) {
        auto field = headerField(line);
        if (!field) continue;
        auto name = lowercased(field->first);
        auto value = std::string(trimmed(field->second));
        // An unreadable number empties declaredLength again, which then counts the same as a
        // missing length.
        if (name == "content-length")
            declaredLength = decimal(value);
        else if (name == "transfer-encoding")
            encodedBody = true;
        else if (name == "accept")
            result.request.accept = std::move(value);
        else if (name == "mcp-session-id")
            result.request.sessionID = std::move(value);
        else if (name == "host")
            result.request.host = std::move(value);
        else if (name == "origin")
            result.request.origin = std::move(value);
        else if (name == "content-type")
            result.request.contentType = std::move(value);
    }
    // Chunked bodies are legal HTTP the endpoint does not read.
    if (encodedBody) return std::unexpected(kNotImplemented);
    if (!declaredLength || *declaredLength < 0) return std::unexpected(kBadRequest);
    // Compared as a signed number already known not to be negative, so the cast below cannot wrap.
    // A length of 1,048,576 passes; 1,048,577 is answered with 413.
    if (*declaredLength > static_cast<std::int64_t>(McpHttpRequest::kMaxBodyBytes))
        return std::unexpected(kBodyTooLarge);
    result.bodyLength = static_cast<std::size_t>(*declaredLength);
    return result;
}

} // namespace

std::optional<McpHttpRequest> McpHttpRequest::parse(std::string_view buffer) {
    auto headEnd = buffer.find(kHeadEnd);
    // None stands for both "not complete" and "refused" here; the reader calls parseHead itself
    // because it has to tell them apart.
    if (headEnd == std::string_view::npos) return std::nullopt;
    auto head = parseHead(buffer.substr(0, headEnd));
    if (!head) return std::nullopt;
    auto bodyStart = headEnd + kHeadEnd.size();
    // The blank line was found, so bodyStart is at most the buffer's size and the subtraction
    // cannot go below zero.
    if (buffer.size() - bodyStart < head->bodyLength) return std::nullopt;
    head->request.body = std::string(buffer.substr(bodyStart, head->bodyLength));
    return std::move(head->request);
}

McpHttpRequestReader::Status McpHttpRequestReader::append(std::string_view bytes) {
    if (m_status != Status::needsMore) return m_status;
    m_buffer.append(bytes);
    if (!m_requestLength) {
        // After 100 bytes without a match the search resumes at 97, so a blank line cut across two
        // arrivals is still found.
        auto headEnd = std::string_view(m_buffer).find(kHeadEnd, m_searchFrom);
        if (headEnd == std::string_view::npos) {
            // Exactly 65,536 bytes without a blank line may still wait for more; one byte beyond
            // that ends the reading.
            if (m_buffer.size() > kMaxHeadBytes) {
                m_buffer.clear();
                m_refusal = 431;
                return m_status = Status::tooLarge;
            }
            // The blank line may begin in the bytes already searched.
            m_searchFrom =
                m_buffer.size() >= kHeadEnd.size() - 1 ? m_buffer.size() - (kHeadEnd.size() - 1) : 0;
            return m_status;
        }
        auto head = parseHead(std::string_view(m_buffer).substr(0, headEnd));
        if (!head) {
            m_buffer.clear();
            m_buffer.shrink_to_fit();
            m_refusal = head.error();
            return m_status = Status::neverValid;
        }
        // With the blank line at 60 and a 20-byte body this is 60 + 4 + 20 = 84. Once set, later
        // arrivals skip the search and the head.
        m_requestLength = headEnd + kHeadEnd.size() + head->bodyLength;
    }
    if (m_buffer.size() < *m_requestLength) return m_status;
    m_request = McpHttpRequest::parse(m_buffer);
    // The request owns copies of its strings, so the buffer can go. hasBegun() still holds, as the
    // status below is no longer needsMore.
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    if (!m_request) m_refusal = kBadRequest;
    return m_status = m_request ? Status::complete : Status::neverValid;
}

} // namespace morvex
