/*
 * Splits and rebuilds Storybook addresses with GLib's URI parser, and probes a loopback port by
 * binding it. The address functions parse their text afresh and share no state.
 */
#include "storybook/StorybookAddress.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex {

namespace {

// Owns one reference and drops it on every return path; a copied handle would drop the same
// reference twice.
struct UriHandle {
    GUri* uri = nullptr;
    ~UriHandle() {
        if (uri) g_uri_unref(uri);
    }
};

} // namespace

std::optional<StorybookAddress> StorybookAddress::parse(std::string_view address) {
    UriHandle parsed{g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr)};
    if (!parsed.uri) return std::nullopt;
    StorybookAddress result;
    if (const char* host = g_uri_get_host(parsed.uri)) result.host = host;
    // GLib gives -1 when the address names no port, and the field then stays empty.
    if (int port = g_uri_get_port(parsed.uri); port > 0) result.port = port;
    return result;
}

bool StorybookAddress::isLocalHost(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

std::optional<std::string> StorybookAddress::withHostAndPort(std::string_view address, std::string_view host,
                                                             int port) {
    UriHandle parsed{g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr)};
    if (!parsed.uri) return std::nullopt;
    std::string hostText(host);
    UriHandle rebuilt{g_uri_build(
        G_URI_FLAGS_NONE, g_uri_get_scheme(parsed.uri), g_uri_get_userinfo(parsed.uri), hostText.c_str(),
        port, g_uri_get_path(parsed.uri), g_uri_get_query(parsed.uri), g_uri_get_fragment(parsed.uri))};
    char* text = g_uri_to_string(rebuilt.uri);
    if (!text) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

bool isLoopbackPortFree(int port) {
    // Keeps the 16-bit cast below from wrapping: 65537 would probe port 1.
    if (port < 1 || port > 65535) return false;
    int socketHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Any bind failure counts as not free, including a port this process may not bind.
    bool bound = bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketHandle);
    return bound;
}

} // namespace morvex
