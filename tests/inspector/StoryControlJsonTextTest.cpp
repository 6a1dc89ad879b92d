/*
 * Runs StoryControlJsonText over literal inputs, with no window or store involved. read() is
 * expected to give a parsed value for objects and arrays only and an error code for anything else,
 * while editsJson() is asked which combinations of kind and options count as JSON editing.
 */
#include "inspector/values/StoryControlJsonText.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(StoryControlJsonTextTest, ReadsObjectsAndListsAndRefusesEverythingElse) {
    struct Case {
        std::string text;
        std::optional<nlohmann::json> expected;
        // Compared only when expected is empty, so the cases that should parse leave it blank.
        const char* code;
    };
    // The bracket cases sit on both sides of the depth limit: 64 nested arrays parse and 65 give
    // valueTooDeep. The hundred brackets inside a string would fail too if they were counted.
    const Case cases[] = {
        {R"({"a": [1, {"b": "}"}]})", nlohmann::json::parse(R"({"a": [1, {"b": "}"}]})"), ""},
        {"[1, 2]", nlohmann::json::array({1, 2}), ""},
        {"[]", nlohmann::json::array(), ""},
        {"\"text\"", std::nullopt, "notJson"}, // a bare string stays a string control's business
        {"12", std::nullopt, "notJson"},
        {"{a: 1}", std::nullopt, "notJson"},
        {"", std::nullopt, "notJson"},
        {std::string(64, '[') + std::string(64, ']'),
         nlohmann::json::parse(std::string(64, '[') + std::string(64, ']')), ""},
        {std::string(65, '[') + std::string(65, ']'), std::nullopt, "valueTooDeep"},
        // Brackets inside strings are text, not nesting.
        {"[\"" + std::string(100, '[') + "\"]", nlohmann::json::array({std::string(100, '[')}), ""},
        {"[\"" + std::string(70 * 1024, 'a') + "\"]", std::nullopt, "valueTooLong"},
    };
    for (const auto& test : cases) {
        // Cut to 80 characters because one input is more than 70 KiB long.
        SCOPED_TRACE(test.text.substr(0, 80));
        auto read = StoryControlJsonText::read(test.text);
        if (test.expected) {
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_EQ(*read, *test.expected);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, test.code);
        }
    }
}

TEST(StoryControlJsonTextTest, OnlyObjectAndArrayControlsWithoutOptionsEditJson) {
    StoryControl control;
    for (const char* kind : {"object", "array"}) {
        control.kind = kind;
        EXPECT_TRUE(StoryControlJsonText::editsJson(control)) << kind;
    }
    control.options = {{"{}", "Empty"}};
    EXPECT_FALSE(StoryControlJsonText::editsJson(control)) << "options make a menu";
    // With options left in place, the kinds below would be refused for the menu and not for their
    // kind.
    control.options.clear();
    for (const char* kind : {"text", "number", "color", "Object"}) {
        control.kind = kind;
        EXPECT_FALSE(StoryControlJsonText::editsJson(control)) << kind;
    }
}

} // namespace
} // namespace morvex
