/*
 * Handles the text side of opening a WebSocket connection: splitting the URL, writing the HTTP
 * upgrade request and judging the answer. parseWebSocketURL yields the endpoint that
 * webSocketHandshakeRequest needs, together with a key such as newWebSocketKey makes. The same key
 * must go to checkWebSocketHandshake, which recomputes the expected accept value from it through
 * webSocketAccept. webSocketResponseHeadSize finds where the answer's head ends; received bytes
 * after that point are no longer HTTP headers. Nothing is kept between calls, so the caller holds
 * the key and the bytes.
 */
#include "platform/WebSocketHandshake.h"

#include "platform/Base64.h"

#include <array>
#include <gio/gio.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace morvex {

namespace {

// Gives back the one reference that g_uri_parse returns.
struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// The encoded flags keep percent escapes as written, so a %2F in a path reaches the server as %2F
// and not as a slash.
constexpr GUriFlags kUriFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                           G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);

// Leaves out space, control characters, DEL and bytes from 0x80 up.
bool isVisibleAscii(unsigned char c) {
    return c > 0x20 && c < 0x7F;
}

// Bytes that may not stand on a request line as they are get escaped.
std::string requestTarget(std::string_view path, std::string_view query) {
    std::string target;
    // "/a b" becomes "/a%20b". A percent sign is visible ASCII and passes through, so existing
    // escapes are not escaped twice.
    auto append = [&](std::string_view part) {
        for (unsigned char c : part) {
            if (isVisibleAscii(c)) {
                target += static_cast<char>(c);
            } else {
                static constexpr char digits[] = "0123456789ABCDEF";
                target += '%';
                target += digits[c >> 4];
                target += digits[c & 0x0F];
            }
        }
    };
    // A request line needs a target, so an empty path becomes "/".
    append(path.empty() ? "/" : path);
    if (!query.empty()) {
        target += '?';
        append(query);
    }
    return target;
}

bool isTokenCharacter(unsigned char c) {
    // Visible ASCII without the separators that HTTP keeps out of header names.
    return isVisibleAscii(c) && !std::string_view("\"(),/:;<=>?@[\\]{}").contains(static_cast<char>(c));
}

// A line break inside a value would end its line and let the rest pass as another header. An empty
// value is allowed, an empty name is not.
bool isSafeHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!isTokenCharacter(c)) return false;
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so neither view is read past its end and a mere prefix does not
    // match. Only ASCII letters are folded, whatever the locale.
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a comma-separated header value lists `token`.
bool listsToken(std::string_view value, std::string_view token) {
    // "keep-alive, Upgrade" lists "upgrade": the first item differs, the second matches once
    // trimmed. Without a comma, substr takes the whole rest and the loop ends after it.
    while (!value.empty()) {
        auto comma = value.find(',');
        if (equalsIgnoringCase(trimmed(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

std::string hostForURI(const std::string& host) {
    // A colon in a host means an IPv6 address, which needs brackets to keep it apart from the
    // port: "::1" becomes "[::1]".
    return host.contains(':') ? "[" + host + "]" : host;
}

} // namespace

std::optional<WebSocketEndpoint> parseWebSocketURL(const std::string& url) {
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(url.c_str(), kUriFlags, nullptr));
    if (!uri) return std::nullopt;
    std::string_view scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    if (!host || !*host) return std::nullopt;
    // The host is copied into the Host header and into connectURI, where a space, a slash or an at
    // sign would change how they are read.
    for (unsigned char c : std::string_view(host))
        if (!isVisibleAscii(c) || c == '/' || c == '@') return std::nullopt;
    WebSocketEndpoint endpoint;
    if (scheme == "wss" || scheme == "https")
        endpoint.secure = true;
    else if (scheme != "ws" && scheme != "http")
        return std::nullopt;
    endpoint.host = host;
    int port = g_uri_get_port(uri.get());
    // GLib reports -1 when the URL names no port, which passes here and selects the scheme's
    // default below. An explicit 0 is refused.
    if (port == 0 || port > 0xFFFF) return std::nullopt;
    endpoint.port = port > 0 ? static_cast<std::uint16_t>(port) : (endpoint.secure ? 443 : 80);
    const char* query = g_uri_get_query(uri.get());
    endpoint.target = requestTarget(g_uri_get_path(uri.get()), query ? query : "");
    // Uses http or https even for ws and wss, and spells out the port. The path is just "/", since
    // the real one travels in target.
    endpoint.connectURI = std::string(endpoint.secure ? "https" : "http") + "://" +
                          hostForURI(endpoint.host) + ":" + std::to_string(endpoint.port) + "/";
    return endpoint;
}

std::string newWebSocketKey() {
    // Sixteen random bytes encode to a key of 24 Base64 characters.
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(g_random_int_range(0, 256));
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string webSocketAccept(std::string_view key) {
    // The WebSocket standard fixes this suffix; client and server must append the same text to the
    // key before hashing.
    std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Without a digest no answer can match, which refuses the connection.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1) return {};
    // Only the first length bytes are digest, 20 for SHA-1, while the array has room for the
    // largest one.
    return base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

Result<std::string> webSocketHandshakeRequest(const WebSocketEndpoint& endpoint, const HttpHeaders& headers,
                                              std::string_view key) {
    std::string host = hostForURI(endpoint.host);
    // Host carries the port only when it is not the scheme's default: 8080 is added, 443 for a
    // secure endpoint is not.
    if (endpoint.port != (endpoint.secure ? 443 : 80)) host += ":" + std::to_string(endpoint.port);
    std::string request =
        "GET " + endpoint.target + " HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(key) +
        "\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto& [name, value] : headers) {
        // One bad header fails the whole request. The message quotes at most 64 bytes of the name
        // and leaves out the value.
        if (!isSafeHeader(name, value))
            return fail(
                "The header \"" + std::string(trimmed(name.substr(0, 64))) +
                "\" holds a line break or a character a header cannot carry, so the connection was not "
                "opened.");
        request += name + ": " + value + "\r\n";
    }
    // The empty line ends the request head.
    return request + "\r\n";
}

std::optional<std::size_t> webSocketResponseHeadSize(std::string_view received) {
    // No match means the head is still incomplete and more bytes are needed. The size includes the
    // four bytes of the blank line.
    auto end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    return end + 4;
}

Result<void> checkWebSocketHandshake(std::string_view head, std::string_view key) {
    auto lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 101 Switching Protocols": the version, a space, three digits.
    if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ' ||
        !g_ascii_isdigit(statusLine[9]) || !g_ascii_isdigit(statusLine[10]) ||
        !g_ascii_isdigit(statusLine[11]))
        return fail("The server did not answer with HTTP.");
    // The three characters were checked to be digits, so std::stoi cannot throw here.
    int status = std::stoi(std::string(statusLine.substr(9, 3)));
    if (status != 101)
        return fail("The server refused the WebSocket connection (HTTP " + std::to_string(status) + ").");

    // A repeated Upgrade, Connection or accept header replaces the earlier value. Extensions and
    // protocols are appended instead, so an empty repeat cannot hide a choice made earlier.
    std::string upgrade, connection, accept, extensions, protocol;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        auto end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        // The blank line marks the end of the headers.
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return fail("The server's answer has a broken header.");
        auto name = line.substr(0, colon);
        std::string value(trimmed(line.substr(colon + 1)));
        if (equalsIgnoringCase(name, "Upgrade"))
            upgrade = value;
        else if (equalsIgnoringCase(name, "Connection"))
            connection = value;
        else if (equalsIgnoringCase(name, "Sec-WebSocket-Accept"))
            accept = value;
        else if (equalsIgnoringCase(name, "Sec-WebSocket-Extensions"))
            extensions += value;
        else if (equalsIgnoringCase(name, "Sec-WebSocket-Protocol"))
            protocol += value;
    }
    // Both are matched as list items, since Connection may carry other tokens too.
    if (!listsToken(upgrade, "websocket") || !listsToken(connection, "upgrade"))
        return fail("The server did not switch the connection to WebSocket.");
    // The empty test matters because webSocketAccept returns an empty string when hashing fails,
    // and a missing header would then compare equal.
    if (accept.empty() || accept != webSocketAccept(key))
        return fail("The server's WebSocket accept key does not match the request.");
    // The request adds neither header itself, and the frame decoder has no support for extensions.
    if (!extensions.empty() || !protocol.empty())
        return fail("The server chose a WebSocket extension or subprotocol that was not offered.");
    return {};
}

} // namespace morvex
