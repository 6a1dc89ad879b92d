#pragma once

#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvex {

// Web pages can reach the loopback interface too. Any page, a local one as
// much as a remote one (a dev server on localhost, a story shown in Morvex's
// own web view), can post to the endpoint without a preflight: a "simple"
// request with a text/plain body, or one sent with mode "no-cors". And a
// page whose host name it rebinds to 127.0.0.1 can also read the answers.
// Browsers always name the site in Host and, for such requests, in Origin;
// coding agents send a loopback Host, no Origin and a JSON body.

// 127.0.0.1, localhost or [::1], with or without a port.
bool isLoopbackHost(std::string_view host);
// The site of a page the endpoint on `port` serves itself: http on
// 127.0.0.1 or localhost at that port.
bool isEndpointOrigin(std::string_view origin, std::uint16_t port);
// "application/json", in any case, with or without parameters.
bool isJsonContentType(std::string_view contentType);

// The answer that turns a request away before anything runs for it, or none
// when the endpoint on `port` serves it: 403 for a Host other than loopback
// and for an Origin other than the endpoint's own (loopback ones included),
// 415 for a POST whose body is not declared as JSON. Pure, so it can judge a
// request wherever the connection is read.
std::optional<McpHttpResponse> refusalOf(const McpHttpRequest& request, std::uint16_t port);

} // namespace morvex
