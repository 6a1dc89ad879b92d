#include "mcp/LoopbackGuard.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(LoopbackGuardTest, HostMustNameTheLoopbackInterface) {
    struct Case {
        std::string host;
        bool loopback;
    };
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

TEST(LoopbackGuardTest, OriginMustBeALoopbackSite) {
    struct Case {
        std::string origin;
        bool loopback;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7357", true},
        {"http://localhost:6006", true},
        {"https://localhost", true},
        {"http://[::1]:3000", true},
        {"null", false},
        {"http://evil.example", false},
        {"http://localhost.evil.example", false},
        {"file://", false},
        {"http://", false},
        {"http://localhost/path", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(isLoopbackOrigin(c.origin), c.loopback);
    }
}

TEST(LoopbackGuardTest, RequestsWithoutOriginAreJudgedByHostAlone) {
    struct Case {
        std::string name;
        std::optional<std::string> host;
        std::optional<std::string> origin;
        bool accepted;
    };
    const Case cases[] = {
        {"local client", "127.0.0.1:7357", std::nullopt, true},
        {"local page", "localhost:7357", "http://localhost:6006", true},
        {"site posting across origins", "127.0.0.1:7357", "https://evil.example", false},
        {"rebound host name", "evil.example:7357", std::nullopt, false},
        {"no host", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        McpHttpRequest request;
        request.host = c.host;
        request.origin = c.origin;
        EXPECT_EQ(isLoopbackRequest(request), c.accepted);
    }
}

} // namespace
} // namespace morvex
