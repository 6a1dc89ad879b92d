/*
 * Feeds addresses as a user or a document might give them to webPageAddress and checks both
 * outcomes in one loop. An accepted address is compared whole with the text to be loaded. A
 * refusal is searched for two fragments, the one that names the problem and the one that says what
 * is allowed, so the rest of the sentence may be reworded freely.
 */
#include "document/WebPageAddress.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace morvex {
namespace {

struct Case {
    std::string text;
    // The address loaded; none when refused.
    std::optional<std::string> loads;
    // For a refusal, what its sentence names.
    std::string names = {};
};

TEST(WebPageAddressTest, OnlyWebAddressesLoadAndARefusalNamesTheScheme) {
    // Blanks around the address are dropped, and so are tabs and line breaks inside it, which is
    // why "java\tscript:" is still refused as "javascript:". An accepted address keeps its
    // capitals, while a refusal gives the scheme in lower case. Only the outermost scheme is
    // named, as with "view-source:". A scheme of 200 letters is cut to 32 and an ellipsis, which
    // keeps the message short.
    const Case cases[] = {
        {"http://example.com/a?b=c#d", "http://example.com/a?b=c#d"},
        {"https://example.com", "https://example.com"},
        {"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"},
        {"  https://example.com/\n", "https://example.com/"},
        {"ht\ttps://exa\nmple.com", "https://example.com"},
        {"file:///etc/passwd", std::nullopt, "“file:”"},
        {"FILE:///etc/passwd", std::nullopt, "“file:”"},
        {"view-source:file:///etc/passwd", std::nullopt, "“view-source:”"},
        {"javascript:while(true){}", std::nullopt, "“javascript:”"},
        {" java\tscript:alert(1)", std::nullopt, "“javascript:”"},
        {"data:text/html,<p>hi</p>", std::nullopt, "“data:”"},
        {"about:blank", std::nullopt, "“about:”"},
        {"blob:https://example.com/5d1c", std::nullopt, "“blob:”"},
        {"ftp://example.com/file", std::nullopt, "“ftp:”"},
        {"example.com", std::nullopt, "names no scheme"},
        {"//example.com/page", std::nullopt, "names no scheme"},
        {"/etc/passwd", std::nullopt, "names no scheme"},
        {"", std::nullopt, "is empty"},
        {" \t\n", std::nullopt, "is empty"},
        {std::string(200, 'a') + ":x", std::nullopt, "“" + std::string(32, 'a') + "…:”"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        auto address = webPageAddress(test.text);
        if (test.loads) {
            ASSERT_TRUE(address.has_value()) << address.error().message;
            EXPECT_EQ(*address, *test.loads);
            continue;
        }
        ASSERT_FALSE(address.has_value()) << *address;
        EXPECT_NE(address.error().message.find(test.names), std::string::npos) << address.error().message;
        EXPECT_NE(address.error().message.find("only http and https"), std::string::npos)
            << address.error().message;
    }
}

} // namespace
} // namespace morvex
