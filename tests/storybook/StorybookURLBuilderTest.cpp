/*
 * Checks the addresses built for a story and the text that carries its args and globals. Plain
 * values travel in the address as sorted key:value pairs, while values marked @morvex-json: are
 * left out of it and read by StoryControlValue::typed instead. A base or story ID that can't form
 * a valid address gives nothing rather than a broken one.
 */
#include "storybook/StorybookURLBuilder.h"

#include "storybook/StoryControlValue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(StorybookURLBuilderTest, EncodesPairsSortedEscapedAndWithoutTypedValues) {
    struct Case {
        StringMap pairs;
        std::string expected;
    };
    // Pairs come out ordered by key, so label precedes size. A backslash goes before a colon,
    // semicolon or backslash inside a key or value, which keeps p:q;r from reading as two pairs; a
    // space becomes a plus sign.
    const Case cases[] = {
        {{}, ""},
        {{{"size", "large"}, {"label", "Hello world"}}, "label:Hello+world;size:large"},
        {{{"label", "p:q;r"}}, "label:p\\:q\\;r"},
        {{{"path", "a\\b"}}, "path:a\\\\b"},
        {{{"a:b", "1"}}, "a\\:b:1"},
        {{{"count", "@morvex-json:5"}, {"label", "x"}}, "label:x"},
        {{{"count", "@morvex-json:5"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(StorybookURLBuilder::encodePairs(c.pairs), c.expected);
    }
}

TEST(StorybookURLBuilderTest, BuildsTheIframeAddress) {
    struct Case {
        std::string base;
        StringMap args;
        StringMap globals;
        std::optional<std::string> expected;
    };
    // Escaping happens in two layers. For a&b=c 100% the pair step turns the space into +, then
    // the query step turns &, = and % into %26, %3D and %25 but leaves the + and the pair's own
    // colon alone. When only typed values are given, the args parameter is dropped altogether.
    const Case cases[] = {
        {"http://127.0.0.1:6006",
         {},
         {},
         "http://127.0.0.1:6006/iframe.html?id=button--primary&viewMode=story"},
        {"http://127.0.0.1:6006/",
         {},
         {},
         "http://127.0.0.1:6006/iframe.html?id=button--primary&viewMode=story"},
        {"http://127.0.0.1:6006/",
         {{"color", "#00ff00"}, {"label", "Hello world"}},
         {{"theme", "dark"}},
         "http://127.0.0.1:6006/"
         "iframe.html?id=button--primary&viewMode=story&args=color:%2300ff00;label:Hello+world"
         "&globals=theme:dark"},
        // The query's own delimiters and the percent sign are escaped; pair text is not.
        {"http://h",
         {{"q", "a&b=c 100%"}},
         {},
         "http://h/iframe.html?id=button--primary&viewMode=story&args=q:a%26b%3Dc+100%25"},
        {"http://h",
         {{"only", "@morvex-json:true"}},
         {},
         "http://h/iframe.html?id=button--primary&viewMode=story"},
        {"http://bad host", {}, {}, std::nullopt},
        {"http://h/\"x\"", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(StorybookURLBuilder::iframeURL(c.base, "button--primary", c.args, c.globals), c.expected);
    }
}

TEST(StorybookURLBuilderTest, BuildsTheManagerAddress) {
    struct Case {
        std::string base;
        std::string storyID;
        std::optional<std::string> expected;
    };
    // Slashes are stripped from both ends of the base before a single one is put back, so the
    // second row loses the two in front of its scheme and its /sub// ends as /sub/. A space in the
    // story ID is refused, not escaped.
    const Case cases[] = {
        {"http://127.0.0.1:6006/", "button--primary", "http://127.0.0.1:6006/?path=/story/button--primary"},
        {"//http://h:1/sub//", "card--basic", "http://h:1/sub/?path=/story/card--basic"},
        {"http://bad host", "button--primary", std::nullopt},
        {"http://h", "a story", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(StorybookURLBuilder::managerURL(c.base, c.storyID), c.expected);
    }
}

TEST(StorybookURLBuilderTest, TypedValuesKeepOnlyReadableJson) {
    StringMap values = {{"count", "@morvex-json:5"},
                        {"label", "@morvex-json:\"hi\""},
                        {"items", "@morvex-json:[1,2]"},
                        {"broken", "@morvex-json:{"},
                        {"plain", "text"},
                        {"flag", "@morvex-json:true"}};
    auto typed = StoryControlValue::typed(values);
    // Six values go in and four come out: broken has the mark but no complete JSON, and plain has
    // no mark.
    EXPECT_EQ(typed.size(), 4u);
    EXPECT_EQ(typed.at("count"), 5);
    EXPECT_EQ(typed.at("label"), "hi");
    EXPECT_EQ(typed.at("items"), nlohmann::json::array({1, 2}));
    EXPECT_EQ(typed.at("flag"), true);
    EXPECT_FALSE(typed.contains("broken"));
    EXPECT_FALSE(typed.contains("plain"));
}

} // namespace
} // namespace morvex
