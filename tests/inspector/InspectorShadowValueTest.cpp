/*
 * Checks the round trip of a single CSS shadow: text is parsed into four lengths, a colour and an
 * inset flag, one number may be replaced, and css() writes the result back in a fixed form. Text
 * that does not describe exactly one readable shadow gives an empty optional instead of a partial
 * value. Since css() puts all four lengths first, the output may be ordered differently from the
 * input.
 */
#include "inspector/values/InspectorShadowValue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(InspectorShadowValueTest, ReadsOnePlainShadowInEitherOrder) {
    struct Case {
        const char* text;
        std::optional<InspectorShadowValue> expected;
    };
    const char* soft = "rgba(0, 0, 0, 0.16)";
    // Two to four lengths are accepted and missing ones become 0, so 2px 3px #000 has no blur or
    // spread. One length or five are refused, as are a second shadow after a comma, the colour
    // name black and hsl(). The commas inside rgba() must not be taken for the one between
    // shadows.
    for (const Case& test : std::initializer_list<Case>{
             {"0px 4px 16px 0px rgba(0, 0, 0, 0.16)", InspectorShadowValue{0, 4, 16, 0, soft, false}},
             {"rgba(0, 0, 0, 0.16) 0px 4px 16px 0px", InspectorShadowValue{0, 4, 16, 0, soft, false}},
             {"rgba(0, 0, 0, 0.5) 2px 2px 4px 0px inset",
              InspectorShadowValue{2, 2, 4, 0, "rgba(0, 0, 0, 0.5)", true}},
             {"2px 3px #000", InspectorShadowValue{2, 3, 0, 0, "#000", false}},
             {"0 4px 16px transparent", InspectorShadowValue{0, 4, 16, 0, "transparent", false}},
             // A piece that is no number is skipped and the others move up.
             {"2em 3px 4px #000", InspectorShadowValue{3, 4, 0, 0, "#000", false}},
             {"-1.5px 2px 3px -4px #abc", InspectorShadowValue{-1.5, 2, 3, -4, "#abc", false}},
             {"0px 1px 2px #000, 0px 2px 4px #111", std::nullopt},
             {"0px 1px 2px #000, 0px 2px 4px", std::nullopt},
             {"0 0 4px black", std::nullopt},
             {"0 0 4px hsl(0, 0%, 0%)", std::nullopt},
             {"1px #000", std::nullopt},
             {"1px 2px 3px 4px 5px #000", std::nullopt},
             {"Mixed", std::nullopt},
             {"none", std::nullopt},
             {"", std::nullopt},
             // An infinite length could not be written back as a length.
             {"infpx 2px 3px #000", std::nullopt},
         }) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(InspectorShadowValue::parse(test.text), test.expected);
    }
}

TEST(InspectorShadowValueTest, WritesAllFourLengthsThenTheColour) {
    EXPECT_EQ((InspectorShadowValue{0, 4, 16, 0, "rgba(0, 0, 0, 0.16)", false}.css()),
              "0px 4px 16px 0px rgba(0, 0, 0, 0.16)");
    EXPECT_EQ((InspectorShadowValue{3, 2, 4, 0, "rgba(0, 0, 0, 0.5)", true}.css()),
              "inset 3px 2px 4px 0px rgba(0, 0, 0, 0.5)");
    // Lengths are rounded to two decimals: 0.004 becomes 0, and 1.255 becomes 1.25 because the
    // nearest double lies just below 1.255.
    EXPECT_EQ((InspectorShadowValue{0.004, 1.255, -0.5, 2, "#000", false}.css()),
              "0px 1.25px -0.5px 2px #000");
}

TEST(InspectorShadowValueTest, FieldEntriesReplaceOneNumber) {
    using Component = InspectorShadowValue::Component;
    // The optional is dereferenced unchecked, so this text has to stay one that parse() accepts,
    // as the first test expects of it.
    auto shadow = *InspectorShadowValue::parse("rgba(0, 0, 0, 0.16) 0px 4px 16px 0px");
    struct Case {
        Component component;
        const char* text;
        std::optional<const char*> css;
    };
    // Only a negative blur is raised to 0; spread and y keep their sign. An entry is a bare finite
    // number, so 4px is refused along with inf and nan.
    for (const Case& test : std::initializer_list<Case>{
             {Component::blur, "20", "0px 4px 20px 0px rgba(0, 0, 0, 0.16)"},
             {Component::blur, "-5", "0px 4px 0px 0px rgba(0, 0, 0, 0.16)"},
             {Component::spread, "-5", "0px 4px 16px -5px rgba(0, 0, 0, 0.16)"},
             {Component::y, "-5", "0px -5px 16px 0px rgba(0, 0, 0, 0.16)"},
             {Component::x, "4px", std::nullopt},
             {Component::x, "wide", std::nullopt},
             {Component::x, "inf", std::nullopt},
             {Component::x, "nan", std::nullopt},
         }) {
        SCOPED_TRACE(test.text);
        // replacing() returns a new value and leaves shadow as it was, so each case starts from
        // blur 16 and spread 0 whatever the case before did.
        auto changed = shadow.replacing(test.component, test.text);
        ASSERT_EQ(changed.has_value(), test.css.has_value());
        if (changed) {
            EXPECT_EQ(changed->css(), *test.css);
        }
    }
    auto two = *InspectorShadowValue::parse("2px 3px #000");
    // The parsed text had no blur, yet it is written as 0px, because spread can only be given as
    // the fourth length.
    EXPECT_EQ(two.replacing(Component::spread, "1")->css(), "2px 3px 0px 1px #000");
}

} // namespace
} // namespace morvex
