#include "cloud/account/CloudEncoding.h"

#include "cloud/account/CloudHandBack.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(CloudEncoding, ValidOriginFollowsTheOriginRule) {
    struct Case {
        const char* url;
        bool valid;
    };
    const Case cases[] = {
        {"https://morvex.app", true},
        {"https://morvex.app/", true},
        {"https://morvex.app:8443", true},
        {"https://10.0.0.7", true},
        {"http://localhost:3000", true},
        {"http://127.0.0.1:5173/", true},
        {"http://[::1]:3000", true},
        {"http://localhost", true},
        {"http://morvex.app", false},
        {"http://192.168.1.4:3000", false},
        {"http://LOCALHOST:3000", false},
        {"HTTPS://morvex.app", false},
        {"ftp://morvex.app", false},
        {"https://user@morvex.app", false},
        {"https://user:secret@morvex.app", false},
        {"https://morvex.app/app", false},
        {"https://morvex.app//", false},
        {"https://morvex.app?x=1", false},
        {"https://morvex.app/#top", false},
        {"https://", false},
        {"https:morvex.app", false},
        {"morvex.app", false},
        {"", false},
        {"https://morvex app", false},
        {"https://morvex.app:port", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CloudEncoding::validOrigin(c.url), c.valid);
    }
}

TEST(CloudEncoding, SessionDataIsCompactSortedAndAbsolute) {
    CloudSession session{"a\"b", "r/1", 1800000000.25};
    EXPECT_EQ(CloudEncoding::data(session).value(),
              R"({"access_token":"a\"b","expires_at":1800000000.25,"refresh_token":"r/1"})");
    EXPECT_EQ(CloudEncoding::data(nlohmann::json{{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}).value(),
              R"({"a":{"b":3,"y":2},"z":1})");
    EXPECT_FALSE(CloudEncoding::data(CloudSession{"a", "r", std::numeric_limits<double>::infinity()}));
}

TEST(CloudEncoding, Base64urlReadsEveryFormAndWritesWithoutPadding) {
    const std::string bytes = "\xfb\xff\xfe?>";
    EXPECT_EQ(base64urlEncode(bytes), "-__-Pz4");
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"-__-Pz4", bytes},          {"-__-Pz4=", bytes},        {"+//+Pz4=", bytes},
        {"+//+Pz4", bytes},          {"", std::string()},        {"-__-P z4", std::nullopt},
        {"-__-Pz4\n", std::nullopt}, {"-__-Pz4*", std::nullopt}, {"A", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64urlDecode(c.text), c.decoded);
    }
}

} // namespace
} // namespace morvex
