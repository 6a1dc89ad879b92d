/*
 * Reduces each address to a text of scheme, host and port, so that two addresses can be compared
 * as plain strings. A text that gives no such origin matches nothing.
 */
#include "preview/PreviewServerAddress.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace morvex {

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(g_ascii_tolower(character)); });
    return text;
}

} // namespace

bool PreviewServerAddress::matches(std::string_view first, std::string_view second) {
    // Both origins must exist: two empty optionals would compare equal, and two unusable texts
    // would match.
    auto firstOrigin = origin(first);
    auto secondOrigin = origin(second);
    return firstOrigin && secondOrigin && *firstOrigin == *secondOrigin;
}

std::optional<std::string> PreviewServerAddress::origin(std::string_view address) {
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr), g_uri_unref);
    if (!uri) return std::nullopt;
    const char* schemeText = g_uri_get_scheme(uri.get());
    const char* hostText = g_uri_get_host(uri.get());
    if (!schemeText || !hostText || !*hostText) return std::nullopt;

    auto scheme = lowercased(schemeText);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    auto host = lowercased(hostText);
    // Done after lowercasing, so LOCALHOST counts too.
    if (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]") host = "loopback";
    int port = g_uri_get_port(uri.get());
    // GLib gives -1 when no port is written. With https on ::1 and no port, the origin has host
    // loopback and port 443.
    if (port <= 0) port = scheme == "https" ? 443 : 80;
    return scheme + "://" + host + ":" + std::to_string(port);
}

} // namespace morvex
