/*
 * Checks the guard that decides which requests the local endpoint takes, from its parts up to the
 * whole decision. The first two tests give single header values to the host and origin checks; the
 * third builds requests and compares the status that `refusalOf` answers, where no refusal lets
 * the request through. The endpoint's port, 7357 in most calls, counts for the origin but not for
 * the host.
 */
#include "mcp/LoopbackGuard.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(LoopbackGuardTest, HostMustNameTheLoopbackInterface) {
    struct Case {
        std::string host;
        bool loopback;
    };
    // The port may be absent or differ from the endpoint's, but an empty one, one above 65535 or a
    // second one spoils the host. Names are compared whole and without regard to case, so a longer
    // domain that merely begins with a loopback name fails.
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:7357", true},
        {"localhost", true},
        {"LocalHost:80", true},
        {"[::1]", true},
        {"[::1]:7357", true},
        {"", false},
        {"evil.example", false},
        {"evil.example:7357", false},
        {"127.0.0.1.evil.example", false},
        {"localhost.evil.example", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:99999", false},
        {"127.0.0.1:80:80", false},
        {"[::1", false},
        {"[::2]:7357", false},
        {"[::1]x", false},
        {"0.0.0.0:7357", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(isLoopbackHost(c.host), c.loopback);
    }
}

TEST(LoopbackGuardTest, OnlyTheEndpointsOwnSiteIsItsOrigin) {
    struct Case {
        std::string origin;
        bool own;
    };
    // Scheme, host and port must all fit, so another port on the same machine is another site. The
    // address [::1] passes as a host above but is not taken as an origin.
    const Case cases[] = {
        {"http://127.0.0.1:7357", true},
        {"http://localhost:7357", true},
        {"HTTP://LocalHost:7357", true},
        {"http://localhost:8080", false},
        {"http://127.0.0.1:6006", false},
        {"http://127.0.0.1", false},
        {"https://127.0.0.1:7357", false},
        {"http://[::1]:7357", false},
        {"http://127.0.0.1:7357.evil.example", false},
        {"http://localhost.evil.example:7357", false},
        {"http://127.0.0.1:07357x", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(isEndpointOrigin(c.origin, 7357), c.own);
    }
    // Browsers leave the default port out of Origin, so an origin without one means port 80. That
    // makes it the endpoint's own here, while the same form is refused above for 7357.
    EXPECT_TRUE(isEndpointOrigin("http://localhost", 80));
}

// Browsers name the page in Origin on every request but a plain GET, and a
// page may post text/plain or send mode "no-cors" without any preflight;
// agents send no Origin and a JSON body.
TEST(LoopbackGuardTest, PagesOtherThanTheEndpointsOwnAndBodiesNotDeclaredJsonAreRefused) {
    struct Case {
        std::string name;
        std::string method;
        std::optional<std::string> host;
        std::optional<std::string> origin;
        std::optional<std::string> contentType;
        // The status expected, or empty when the request is let through.
        std::optional<int> refusal;
    };
    const std::string json = "application/json";
    // A wrong host or origin gives 403, a POST without a JSON type 415. Where both apply, as in
    // "local story, plain text", the 403 comes first. The GET and OPTIONS rows need no content
    // type, but a foreign origin still refuses them.
    const Case cases[] = {
        {"agent", "POST", "127.0.0.1:7357", std::nullopt, json, std::nullopt},
        {"agent naming a charset", "POST", "localhost:7357", std::nullopt, "application/json; charset=utf-8",
         std::nullopt},
        {"agent in capitals", "POST", "127.0.0.1:7357", std::nullopt, "Application/JSON", std::nullopt},
        {"agent reading the guide", "GET", "127.0.0.1:7357", std::nullopt, std::nullopt, std::nullopt},
        {"agent asking for options", "OPTIONS", "127.0.0.1:7357", std::nullopt, std::nullopt, std::nullopt},
        {"endpoint's own page", "POST", "127.0.0.1:7357", "http://127.0.0.1:7357", json, std::nullopt},
        {"local dev server", "POST", "127.0.0.1:7357", "http://localhost:8080", json, 403},
        {"local story, plain text", "POST", "127.0.0.1:7357", "http://127.0.0.1:6006", "text/plain", 403},
        {"local story's preflight", "OPTIONS", "127.0.0.1:7357", "http://127.0.0.1:6006", std::nullopt, 403},
        {"local page reading the guide", "GET", "localhost:7357", "http://localhost:6006", std::nullopt, 403},
        {"remote site", "POST", "127.0.0.1:7357", "https://evil.example", json, 403},
        {"sandboxed page", "POST", "127.0.0.1:7357", "null", json, 403},
        {"rebound host name", "POST", "evil.example:7357", std::nullopt, json, 403},
        {"no host", "POST", std::nullopt, std::nullopt, json, 403},
        {"plain text", "POST", "127.0.0.1:7357", std::nullopt, "text/plain;charset=UTF-8", 415},
        {"form", "POST", "127.0.0.1:7357", std::nullopt, "application/x-www-form-urlencoded", 415},
        {"look-alike type", "POST", "127.0.0.1:7357", std::nullopt, "application/json-seq", 415},
        {"no type", "POST", "127.0.0.1:7357", std::nullopt, std::nullopt, 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        McpHttpRequest request;
        request.method = c.method;
        request.path = "/mcp";
        request.host = c.host;
        request.origin = c.origin;
        request.contentType = c.contentType;
        auto refusal = refusalOf(request, 7357);
        // Turns a missing refusal into an empty status, so one comparison covers both outcomes.
        EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.refusal);
        // A refusal grants a page nothing to read either.
        if (refusal) {
            // The prefix is shared by the CORS response headers, so this one search covers them
            // together.
            EXPECT_EQ(refusal->serialize().find("Access-Control"), std::string::npos);
        }
    }
}

} // namespace
} // namespace morvex
