/*
 * Feeds small JSON objects to the argument readers and pins down which values each one takes. A
 * reader that cannot use a value answers with an error, an empty optional or, for dictionaries, an
 * empty map, so absence is checked as closely as results. The table tests send each row through
 * the same checks under a scoped trace, which names the failing row. The last test leaves JSON
 * aside and follows a lower-level error as it becomes an McpError.
 */
#include "mcp/McpArguments.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(McpArgumentsTest, RequiredTextMustBeNonEmptyText) {
    struct Case {
        nlohmann::json value;
        std::optional<std::string> text;
    };
    // Nothing is trimmed or converted: a single blank passes as text, while the number 5 is
    // refused instead of becoming "5". Empty text and null give the same "Missing" error as an
    // absent key.
    const Case cases[] = {
        {"A1", "A1"}, {" ", " "}, {"", std::nullopt}, {5, std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        auto text = requiredString({{"itemId", c.value}}, "itemId");
        if (c.text) {
            EXPECT_EQ(*text, *c.text);
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error().message, "Missing itemId");
            EXPECT_FALSE(text.error().code);
            EXPECT_EQ(text.error().source, McpError::Source::endpoint);
        }
    }
    EXPECT_EQ(requiredString(nlohmann::json::object(), "path").error().message, "Missing path");
}

TEST(McpArgumentsTest, NumbersBooleansAndIntegersStandInForEachOther) {
    struct Case {
        nlohmann::json value;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
        std::optional<bool> boolean;
    };
    // A number counts as a boolean only when it is 0 or 1, so 3 has no boolean reading. 3.0 is an
    // integer because it has no fraction, 2.5 is not, and 1e300 is whole but lies outside the
    // 64-bit range. Texts are not parsed, not even "3" or "true".
    const Case cases[] = {
        {3, 3.0, 3, std::nullopt},
        {3.0, 3.0, 3, std::nullopt},
        {2.5, 2.5, std::nullopt, std::nullopt},
        {1, 1.0, 1, true},
        {0.0, 0.0, 0, false},
        {true, 1.0, 1, true},
        {false, 0.0, 0, false},
        {"3", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt, std::nullopt},
        {nlohmann::json::array(), std::nullopt, std::nullopt, std::nullopt},
        {1e300, 1e300, std::nullopt, std::nullopt},
        {-4, -4.0, -4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        nlohmann::json arguments = {{"v", c.value}};
        EXPECT_EQ(numberArgument(arguments, "v"), c.number);
        EXPECT_EQ(integerArgument(arguments, "v"), c.integer);
        EXPECT_EQ(booleanArgument(arguments, "v"), c.boolean);
    }
    EXPECT_FALSE(numberArgument(nlohmann::json::object(), "v"));
}

TEST(McpArgumentsTest, StringDictKeepsTextsNumbersAndBooleans) {
    nlohmann::json arguments = {
        {"args",
         {{"label", "Buy"}, {"count", 3}, {"ratio", 2.5}, {"on", true}, {"none", nullptr}, {"list", {1}}}}};
    // The null and the list are left out without spoiling the entries beside them. Numbers and
    // booleans become their text, so 2.5 arrives as "2.5".
    EXPECT_EQ(stringDictArgument(arguments, "args"),
              (std::map<std::string, std::string>{
                  {"count", "3"}, {"label", "Buy"}, {"on", "true"}, {"ratio", "2.5"}}));
    EXPECT_TRUE(stringDictArgument({{"args", "x"}}, "args").empty());
    EXPECT_TRUE(stringDictArgument(nlohmann::json::object(), "args").empty());
}

TEST(McpArgumentsTest, FailuresFromBelowKeepTheirOrigin) {
    struct Case {
        std::string code;
        McpError::Source source;
    };
    const Case cases[] = {
        {"", McpError::Source::other},
        {"io.failed", McpError::Source::other},
        {std::string(kNodeEditErrorCode), McpError::Source::pageEditor},
        {std::string(kFeatureUnsupportedErrorCode), McpError::Source::frameUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The conversion uses the code to pick the source and then drops it, so the McpError has
        // no code of its own. Codes outside the two known ones, the empty one included, fall back
        // to the source "other".
        McpError error = Error{"failed", c.code};
        EXPECT_EQ(error.source, c.source);
        EXPECT_FALSE(error.code);
    }
}

} // namespace
} // namespace morvex
