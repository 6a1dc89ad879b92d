#include "mcp/LoopbackGuard.h"

#include "mcp/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace morvex {

namespace {

bool isPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(text)) <= 65535;
}

} // namespace

bool isLoopbackHost(std::string_view host) {
    std::string_view name = host;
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
        if (!isPort(host.substr(colon + 1))) return false;
        name = host.substr(0, colon);
    }
    return name == "127.0.0.1" || equalsIgnoringCase(name, "localhost");
}

bool isLoopbackOrigin(std::string_view origin) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (origin.size() > scheme.size() && equalsIgnoringCase(origin.substr(0, scheme.size()), scheme))
            return isLoopbackHost(origin.substr(scheme.size()));
    }
    return false;
}

bool isLoopbackRequest(const McpHttpRequest& request) {
    if (!request.host || !isLoopbackHost(*request.host)) return false;
    return !request.origin || isLoopbackOrigin(*request.origin);
}

} // namespace morvex
