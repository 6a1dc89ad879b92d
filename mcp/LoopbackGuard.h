#pragma once

#include "mcp/McpHttpRequest.h"

#include <string_view>

namespace morvex {

// Web pages can reach the loopback interface too: a page can post to the
// endpoint directly, and a page whose host name it rebinds to 127.0.0.1 can
// also read the answers. Browsers always name the site in Host and, for
// such requests, in Origin; local clients send a loopback Host and no Origin.

// 127.0.0.1, localhost or [::1], with or without a port.
bool isLoopbackHost(std::string_view host);
// http or https on a loopback host, with or without a port.
bool isLoopbackOrigin(std::string_view origin);
// A loopback Host, and no Origin or a loopback one.
bool isLoopbackRequest(const McpHttpRequest& request);

} // namespace morvex
