/*
 * Checks colour parsing, writing and conversion, largely from tables. Tokens are parsed into
 * channels where 1 is full intensity, written back as CSS or six hex digits, picked out of longer
 * CSS values and taken through HSB and back. Channels may lie outside 0 to 1 for colours beyond
 * sRGB, so the writers are also tried with such values.
 */
#include "inspector/values/InspectorColorValue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Color = InspectorColorValue;

TEST(InspectorColorValueTest, ReadsEveryColourSyntax) {
    struct Case {
        const char* token;
        std::optional<Color> color;
    };
    // Short hex forms double each digit, so the a in #abc is 0xaa, or 170. Numbers in rgb() are
    // divided by 255 and clamped: 300 ends at 1 and -5 at 0. An unreadable colour channel rejects
    // the whole token, while an unreadable alpha falls back to 1; nan is read as a number and ends
    // at 0.
    for (const Case& test :
         std::initializer_list<Case>{{"transparent", Color{0, 0, 0, 0}},
                                     {"TRANSPARENT", Color{0, 0, 0, 0}},
                                     {" transparent", std::nullopt},
                                     {"#abc", Color{170 / 255.0, 187 / 255.0, 204 / 255.0, 1}},
                                     {"#abcd", Color{170 / 255.0, 187 / 255.0, 204 / 255.0, 221 / 255.0}},
                                     {"#FF8000", Color{1, 128 / 255.0, 0, 1}},
                                     {"#ff800080", Color{1, 128 / 255.0, 0, 128 / 255.0}},
                                     {"#12345", std::nullopt},
                                     {"#abcg", std::nullopt},
                                     {"rgb(255, 128, 0)", Color{1, 128 / 255.0, 0, 1}},
                                     {"rgba(255, 0, 0, 50%)", Color{1, 0, 0, 0.5}},
                                     {"rgba(255,0,0,0.5)", Color{1, 0, 0, 0.5}},
                                     {"rgb(255 0 0 / 0.5)", Color{1, 0, 0, 0.5}},
                                     {"RGB(50%, 0%, 100%)", Color{0.5, 0, 1, 1}},
                                     {"rgb(300, -5, 0)", Color{1, 0, 0, 1}},
                                     {"rgb(1, 2)", std::nullopt},
                                     {"rgb(1, 2, 3, 4, 5)", std::nullopt},
                                     {"rgba(1, 2, 3, x)", Color{1 / 255.0, 2 / 255.0, 3 / 255.0, 1}},
                                     {"rgba(1, 2, 3, 7)", Color{1 / 255.0, 2 / 255.0, 3 / 255.0, 1}},
                                     {"rgb(x, 2, 3)", std::nullopt},
                                     {"rgb(nan, 2, 3)", Color{0, 2 / 255.0, 3 / 255.0, 1}},
                                     {"rgb)(", std::nullopt},
                                     {"rgb 1 2 3", std::nullopt},
                                     {"color(srgb 1 0.5 0)", Color{1, 0.5, 0, 1}},
                                     {"color(srgb 100% 50% 0% / 25%)", Color{1, 0.5, 0, 0.25}},
                                     {"color(srgb 1 0.5)", std::nullopt},
                                     {"hsl(0, 100%, 50%)", std::nullopt},
                                     {"red", std::nullopt}}) {
        SCOPED_TRACE(test.token);
        auto color = Color::parse(test.token);
        // A mismatch ends the whole test here, so past this line both optionals agree and can be
        // dereferenced together.
        ASSERT_EQ(color.has_value(), test.color.has_value());
        if (!color) continue;
        EXPECT_DOUBLE_EQ(color->red, test.color->red);
        EXPECT_DOUBLE_EQ(color->green, test.color->green);
        EXPECT_DOUBLE_EQ(color->blue, test.color->blue);
        EXPECT_DOUBLE_EQ(color->alpha, test.color->alpha);
    }
}

TEST(InspectorColorValueTest, DisplayP3IsConvertedToExtendedSRGB) {
    auto red = Color::parse("color(display-p3 1 0 0)");
    ASSERT_TRUE(red);
    // P3 red lies outside sRGB: beyond 1 in red, below 0 in green and blue.
    EXPECT_NEAR(red->red, 1.093, 0.002);
    EXPECT_NEAR(red->green, -0.227, 0.002);
    EXPECT_NEAR(red->blue, -0.150, 0.002);
    EXPECT_EQ(red->alpha, 1);
    auto white = Color::parse("color(display-p3 1 1 1 / 50%)");
    ASSERT_TRUE(white);
    // Both spaces share the same white, so the conversion must leave it at 1 apart from rounding
    // in the matrix arithmetic.
    EXPECT_NEAR(white->red, 1, 1e-6);
    EXPECT_NEAR(white->blue, 1, 1e-6);
    EXPECT_EQ(white->alpha, 0.5);
}

TEST(InspectorColorValueTest, WritesCSSAndHexExactly) {
    struct Case {
        Color color;
        const char* css;
        const char* hex;
    };
    // Channels are multiplied by 255 and rounded, so 0.5 is 127.5 and is written as 128. css()
    // keeps channels outside the range, 1.2 as 306 and -0.1 as -26, while hex() clamps them to FF
    // and 00 and leaves the alpha out. Alpha gets at most two decimals.
    for (const Case& test :
         std::initializer_list<Case>{{{1, 0.5, 0, 1}, "rgba(255, 128, 0, 1)", "FF8000"},
                                     {{1, 0.5, 0, 0.5}, "rgba(255, 128, 0, 0.5)", "FF8000"},
                                     {{1.2, -0.1, 0.5, 1}, "rgba(306, -26, 128, 1)", "FF0080"},
                                     {{0, 0, 0, 0.333}, "rgba(0, 0, 0, 0.33)", "000000"}}) {
        SCOPED_TRACE(test.css);
        EXPECT_EQ(test.color.css(), test.css);
        EXPECT_EQ(test.color.hex(), test.hex);
    }
    // What the writer stores reads back as the same text.
    for (const char* token :
         {"#abc", "rgba(12, 34, 56, 0.25)", "transparent", "color(srgb 0.2 0.4 0.6 / 10%)"}) {
        SCOPED_TRACE(token);
        std::string written = Color::parse(token)->css();
        // Texts are compared and not colours, because the first write already rounds the channels
        // to whole numbers and the alpha to two decimals.
        EXPECT_EQ(Color::parse(written)->css(), written);
    }
}

TEST(InspectorColorValueTest, TokensAndTheUniformColour) {
    // Tokens keep their order and spelling. Five hex digits still count as a token although
    // parse() rejects them, but ten do not, and named colours such as red are passed over.
    EXPECT_EQ(Color::tokens("0 1px 2px rgba(0, 0, 0, 0.2), inset #FFF transparent #12345 #1234567890 red"),
              (std::vector<std::string>{"rgba(0, 0, 0, 0.2)", "#FFF", "transparent", "#12345"}));
    // A keyword inside a longer word is no token, and neither is a function whose bracket is never
    // closed.
    EXPECT_TRUE(Color::tokens("nottransparent rgb(1, 2, 3").empty());

    struct Case {
        const char* css;
        std::optional<Color> color;
    };
    // Colours are compared by value, so #fff and rgb(255, 255, 255) are uniform. A token that
    // cannot be parsed, such as #12345, is skipped and does not spoil the result.
    for (const Case& test : std::initializer_list<Case>{{"1px solid #fff", Color{1, 1, 1, 1}},
                                                        {"#fff rgb(255, 255, 255)", Color{1, 1, 1, 1}},
                                                        {"#fff #000", std::nullopt},
                                                        {"none", std::nullopt},
                                                        {"#12345 #fff", Color{1, 1, 1, 1}}}) {
        SCOPED_TRACE(test.css);
        EXPECT_EQ(Color::parseUniform(test.css), test.color);
    }
    // A pasted megabyte is not scanned.
    EXPECT_FALSE(Color::parseUniform(std::string(1 << 20, ' ') + "#fff"));
}

TEST(InspectorColorValueTest, HSBRoundTrips) {
    // White and transparent black have no hue of their own, so they try the cases of zero
    // saturation and zero brightness.
    for (Color color : {Color{1, 0, 0, 1}, Color{0.2, 0.4, 0.6, 0.5}, Color{1, 1, 1, 1}, Color{0, 0, 0, 0}}) {
        SCOPED_TRACE(color.css());
        EXPECT_EQ(Color::fromHSB(color.hsb()).css(), color.css());
    }
    // Hue is a fraction of the circle: 0.5 is 180 degrees, which is cyan at full saturation and
    // brightness.
    EXPECT_EQ(Color::fromHSB({0.5, 1, 1, 1}).css(), "rgba(0, 255, 255, 1)");
}

} // namespace
} // namespace morvex
