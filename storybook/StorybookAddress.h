#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The parts of a Storybook address that the managed server needs.
struct StorybookAddress {
    std::string host;
    std::optional<int> port;

    // None when the text is not an absolute URL.
    static std::optional<StorybookAddress> parse(std::string_view address);

    // Loopback names a managed server may serve on: "localhost", "127.0.0.1", "::1".
    static bool isLocalHost(std::string_view host);
    bool isLocal() const { return isLocalHost(host); }

    // The address with its host and port replaced, scheme, path and query
    // kept; none when no URL can be formed.
    static std::optional<std::string> withHostAndPort(std::string_view address, std::string_view host,
                                                      int port);
};

// Whether nothing listens on the loopback port: an IPv4 stream socket binds
// to 127.0.0.1 at that port, without address reuse, and is closed at once.
bool isLoopbackPortFree(int port);

} // namespace morvex
