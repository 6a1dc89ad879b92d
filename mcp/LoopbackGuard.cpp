/*
 * Decides from a request's headers and method whether it is turned away. The checks run in the
 * order Host, Origin, Content-Type, and the first that fails sets the answer. The parsers beneath
 * them work on the text alone and reject what they can't match in full.
 */
#include "mcp/LoopbackGuard.h"

#include "mcp/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

namespace {

// The length and digit tests must come first: they keep std::stoi from throwing. "65535" passes,
// "65536" fails on its value and "123456" on its length.
bool isPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(text)) <= 65535;
}

McpHttpResponse refused(int status, std::string_view message) {
    nlohmann::ordered_json body;
    body["error"] = message;
    return McpHttpResponse{status, std::move(body)};
}

} // namespace

bool isLoopbackHost(std::string_view host) {
    std::string_view name = host;
    // Bracketed names are handled first because the address itself contains colons. "[::1]:80"
    // splits into "[::1]" and ":80".
    if (host.starts_with("[")) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(0, close + 1);
        auto rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return false;
        return name == "[::1]";
    }
    auto colon = host.find(':');
    if (colon != std::string_view::npos) {
        // A colon demands a port, so "localhost:" is rejected.
        if (!isPort(host.substr(colon + 1))) return false;
        name = host.substr(0, colon);
    }
    return name == "127.0.0.1" || equalsIgnoringCase(name, "localhost");
}

bool isEndpointOrigin(std::string_view origin, std::uint16_t port) {
    constexpr std::string_view scheme = "http://";
    if (origin.size() <= scheme.size() || !equalsIgnoringCase(origin.substr(0, scheme.size()), scheme))
        return false;
    auto site = origin.substr(scheme.size());
    // The listener takes IPv4 loopback connections only, so no page of [::1] is its own.
    auto colon = site.find(':');
    auto name = site.substr(0, colon);
    if (name != "127.0.0.1" && !equalsIgnoringCase(name, "localhost")) return false;
    // Browsers leave the default http port out of Origin, so a missing port means 80.
    if (colon == std::string_view::npos) return port == 80;
    auto portText = site.substr(colon + 1);
    return isPort(portText) && std::stoi(std::string(portText)) == port;
}

bool isJsonContentType(std::string_view contentType) {
    // "application/json ; charset=utf-8" is cut at the semicolon, then loses its trailing space.
    auto mediaType = contentType.substr(0, contentType.find(';'));
    while (!mediaType.empty() && (mediaType.back() == ' ' || mediaType.back() == '\t'))
        mediaType.remove_suffix(1);
    return equalsIgnoringCase(mediaType, "application/json");
}

std::optional<McpHttpResponse> refusalOf(const McpHttpRequest& request, std::uint16_t port) {
    // A missing Host is refused, whereas a missing Origin passes, and methods other than POST need
    // no Content-Type.
    if (!request.host || !isLoopbackHost(*request.host))
        return refused(403, "Only local clients may use this endpoint.");
    if (request.origin && !isEndpointOrigin(*request.origin, port))
        return refused(403, "Web pages may not use this endpoint, local ones included: requests that carry "
                            "an Origin other than the endpoint's own are refused.");
    if (request.method == "POST" && !(request.contentType && isJsonContentType(*request.contentType)))
        return refused(415, "Send MCP requests with Content-Type: application/json.");
    return std::nullopt;
}

} // namespace morvex
