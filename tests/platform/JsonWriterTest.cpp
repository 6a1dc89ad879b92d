/*
 * Checks writeJson and parseJson through their results: exact text on success, an error code or
 * message on failure, and no exception in either case. Numbers and strings are also read back, so
 * the text must be both the expected one and a faithful one. The parsing tests cover syntax errors
 * and the nesting limit kMaxJsonDepth, counting only brackets that stand outside strings.
 */
#include "platform/JsonWriter.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
using nlohmann::json;

TEST(JsonWriter, NumbersUseTheShortestFormThatReadsBack) {
    struct Case {
        double value;
        const char* expected;
    };
    // Whole values carry no ".0", and the extremes include 2^53 - 1 and the smallest positive
    // double, 5e-324.
    const Case cases[] = {
        {80.0, "80"},         {-12.0, "-12"},     {0.0, "0"},
        {-0.0, "-0"},         {0.1, "0.1"},       {1.0 / 3.0, "0.3333333333333333"},
        {123.456, "123.456"}, {1e-7, "1e-07"},    {9007199254740991.0, "9007199254740991"},
        {1e21, "1e+21"},      {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto text = writeJson(json(c.value));
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.expected);
        // strtod, not the JSON library, which reads "-0" as the integer 0.
        double back = std::strtod(text->c_str(), nullptr);
        // -0.0 == 0.0 holds, so the comparison of values alone would miss a lost minus sign.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
        EXPECT_EQ(back, c.value);
    }
}

TEST(JsonWriter, NonFiniteNumbersFailTheWholeWrite) {
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        // The bad number sits two levels down, after a member that can be written, so the failure
        // must replace text already begun.
        json value = {{"items", json::array({{{"x", 1}, {"y", bad}}})}};
        auto text = writeJson(value, {.pretty = true});
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().code, "json.nonFinite");
    }
}

TEST(JsonWriter, PrettyOutputSortsKeysAndIndents) {
    json value = {{"b", 1}, {"a", json::array({true, nullptr})}, {"c", json::object()}, {"d", json::array()}};
    auto text = writeJson(value, {.pretty = true});
    ASSERT_TRUE(text);
    // Pretty output indents by two spaces, puts a space on both sides of the colon and keeps empty
    // containers on one line. The keys were given as b, a, c, d and come out sorted because
    // nlohmann::json stores them that way.
    EXPECT_EQ(*text,
              "{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1,\n  \"c\" : {},\n  \"d\" : []\n}");
    EXPECT_EQ(*writeJson(value), R"({"a":[true,null],"b":1,"c":{},"d":[]})");
}

TEST(JsonWriter, OrderedJsonKeepsInsertionOrder) {
    // ordered_json remembers insertion order, so here "z" stays ahead of "a"; the writer must
    // follow the container and not sort by itself.
    nlohmann::ordered_json value;
    value["z"] = 1;
    value["a"] = 2;
    EXPECT_EQ(*writeJson(value), R"({"z":1,"a":2})");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string input;
        bool escapeSlashes;
        const char* expected;
    };
    const Case cases[] = {
        {"a/b", false, R"("a/b")"},
        {"a/b", true, R"("a\/b")"},
        {"quote\" back\\", false, R"("quote\" back\\")"},
        {"\n\t\r\b\f", false, R"("\n\t\r\b\f")"},
        {std::string("\x01\x1f", 2), false, R"("\u0001\u001f")"},
        {"caf\xC3\xA9 \xE2\x80\x99", false, "\"caf\xC3\xA9 \xE2\x80\x99\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto text = writeJson(json(c.input), {.escapeSlashes = c.escapeSlashes});
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.expected);
        // Escaping may change the spelling but not the value: "a\/b" and "a/b" both read back as
        // a/b.
        EXPECT_EQ(json::parse(*text).get<std::string>(), c.input);
    }
}

TEST(JsonWriter, MalformedUtf8IsRefused) {
    // In turn: a lead byte with nothing after it, an overlong form of '/', the surrogate U+D800,
    // and a five-byte sequence. nlohmann::json stores such strings unchecked, so the refusal has
    // to come when writing.
    for (std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80"}) {
        auto text = writeJson(json::object({{"k", json::string_t(bad)}}));
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().code, "json.utf8");
    }
}

TEST(JsonWriter, ParseReportsSyntaxErrorsAsValues) {
    EXPECT_TRUE(parseJson(R"({"a": [1, 2.5]})"));
    // Empty text, an unclosed object, a missing value, a trailing comma and a broken UTF-8 string
    // all give the same code.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"\xC3\""}) {
        SCOPED_TRACE(bad);
        auto parsed = parseJson(bad);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().code, "json.syntax");
    }
}

// Outside input nested a hundred thousand levels deep once ended the process
// when the value was copied; it is refused as unreadable text instead.
TEST(JsonWriter, ParseRefusesNestingPastTheLimitButNotBracketsInStrings) {
    // nested(2, '[', ']') gives [[]], so levels is the exact depth.
    auto nested = [](int levels, char open, char close) {
        return std::string(static_cast<std::size_t>(levels), open) +
               std::string(static_cast<std::size_t>(levels), close);
    };
    // The limit itself is still allowed; one level more is the first depth refused.
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth, '[', ']')));
    for (const std::string& deep : {nested(kMaxJsonDepth + 1, '[', ']'), nested(100000, '[', ']'),
                                    "{\"id\":" + nested(100000, '[', ']') + "}"}) {
        auto parsed = parseJson(deep);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, "The text is not valid JSON.");
    }
    // The real depth of this text is 1, though it holds far more brackets than the limit.
    std::string brackets(100000, '[');
    auto quoted = parseJson("[\"" + brackets + "\", \"\\\"[[\"]");
    ASSERT_TRUE(quoted) << "brackets inside strings, after an escaped quote too, are text";
    EXPECT_EQ((*quoted)[0].get<std::string>().size(), brackets.size());
}
