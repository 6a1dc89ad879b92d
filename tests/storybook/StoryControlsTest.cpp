/*
 * Exercises how a story payload turns into controls, how a control's current value is shown and
 * how an edited value is written back as text. The payload's argTypes and globalTypes give the
 * controls, while args, globals and storyGlobals supply defaults and locks. A presentation then
 * picks one value from the lock, the override and the inherited value, accepting plain text as
 * well as text behind the typed prefix. The encoder tests cover the other direction, including the
 * inputs it refuses.
 */
#include "storybook/StoryControls.h"

#include "platform/JsonWriter.h"
#include "storybook/StoryControlValue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Json = nlohmann::json;

// Wraps the two JSON texts into a payload and returns just the args controls. Json::parse throws
// on malformed text, so a typo in a row surfaces as an exception and not as an empty list.
std::vector<StoryControl> argControls(const char* argTypes, const char* args = "{}") {
    return StoryControlMetadata::fromPayload(
               Json{{"argTypes", Json::parse(argTypes)}, {"args", Json::parse(args)}})
        .args;
}

TEST(StoryControlMetadataTest, EveryControlFormBecomesTheKindItDeclaresOrIsDropped) {
    struct Case {
        const char* entry;
        std::optional<std::string> kind; // none: the entry yields no control
    };
    // An explicit control decides first. Without one the declared type is used, where string
    // becomes text, and a bare options list becomes select. Control false and a disabled table
    // both suppress the entry, even beside a string type or a text control. The last row offers
    // three options without a usable scalar value, so no select is left.
    const Case cases[] = {
        {R"({"control":"text"})", "text"},
        {R"({"control":{"type":"number"}})", "number"},
        {R"({"control":"range"})", "range"},
        {R"({"control":"color"})", "color"},
        {R"({"control":"boolean"})", "boolean"},
        {R"({"type":{"name":"boolean"}})", "boolean"},
        {R"({"type":{"name":"number"}})", "number"},
        {R"({"type":{"name":"string"}})", "text"},
        {R"({"options":["a","b"]})", "select"},
        {R"({"control":"radio","options":["a","b"]})", "radio"},
        {R"({"control":{"type":"inline-radio"},"options":[1,2]})", "inline-radio"},
        {R"({"type":{"name":"object"}})", std::nullopt},
        {R"({"control":"object"})", std::nullopt},
        {R"({"control":false,"type":{"name":"string"}})", std::nullopt},
        {R"({"table":{"disable":true},"control":"text"})", std::nullopt},
        {R"({"table":{"disable":false},"control":"text"})", "text"},
        {R"({"control":"date"})", std::nullopt},
        {R"({"options":[null,{"value":{}},{"title":"x"}]})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Each row holds just the entry. It is placed under the key k, which also becomes the
        // control's name because no row gives the entry a name of its own.
        auto controls = argControls((std::string(R"({"k":)") + c.entry + "}").c_str());
        if (!c.kind) {
            EXPECT_TRUE(controls.empty());
            continue;
        }
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].kind, *c.kind);
        EXPECT_EQ(controls[0].name, "k");
    }
}

TEST(StoryControlMetadataTest, KeysSortByCodePointAndOneBadEntryEmptiesTheList) {
    auto sorted = argControls(R"({"b":{"control":"text"},"a":{"control":"text"},"C":{"control":"text"}})");
    ASSERT_EQ(sorted.size(), 3u);
    // Upper case C (U+0043) sorts before a and b (U+0061 and U+0062), so the joined ids read Cab
    // although the payload text lists b first.
    EXPECT_EQ(sorted[0].id + sorted[1].id + sorted[2].id, "Cab");
    // The value of b is a number where an object is needed, and that discards the valid control a
    // too.
    EXPECT_TRUE(argControls(R"({"a":{"control":"text"},"b":3})").empty());
    // Wrong container types are tolerated: an argTypes array gives no args, and a payload that is
    // itself an array equals the empty metadata. Neither throws.
    EXPECT_TRUE(StoryControlMetadata::fromPayload(Json{{"argTypes", Json::array()}}).args.empty());
    EXPECT_EQ(StoryControlMetadata::fromPayload(Json::array()), StoryControlMetadata::empty());
}

TEST(StoryControlMetadataTest, DefaultsNamesOptionsAndLocksComeFromThePayload) {
    // theme shows up in three places: globalTypes declares it, globals sets its default to light
    // and storyGlobals pins it to dark. The pin locks the control and leaves the default as it
    // was.
    auto payload = Json::parse(R"({
        "argTypes": {"label": {"name": "Label", "description": "Shown text", "control": "text"},
                     "size": {"options": [2, {"value": "large", "title": "Large"}, true]}},
        "args": {"label": "a/b", "size": 2},
        "globalTypes": {"theme": {"toolbar": {"items": [{"value": "dark", "title": "Dark"}, "light"]},
                                  "control": {"labels": {"light": "Light mode"}}}},
        "globals": {"theme": "light"},
        "storyGlobals": {"theme": "dark"}})");
    auto metadata = StoryControlMetadata::fromPayload(payload);
    ASSERT_EQ(metadata.args.size(), 2u);
    EXPECT_EQ(metadata.args[0].name, "Label");
    EXPECT_EQ(metadata.args[0].description, "Shown text");
    EXPECT_EQ(metadata.args[0].defaultValue, R"("a\/b")") << "one writer, slashes escaped";
    EXPECT_FALSE(metadata.args[0].locked);
    // Each option pairs a value as JSON text with a label. A bare 2 labels itself, large takes its
    // title, and true is labelled 1, the same plain form a boolean presentation shows.
    EXPECT_EQ(metadata.args[1].options,
              (std::vector<StoryControlOption>{{"2", "2"}, {R"("large")", "Large"}, {"true", "1"}}));
    ASSERT_EQ(metadata.globals.size(), 1u);
    const auto& theme = metadata.globals[0];
    EXPECT_EQ(theme.kind, "select");
    // The options come from the toolbar items here, and control.labels supplies the label for
    // light, which has no title of its own.
    EXPECT_EQ(theme.options,
              (std::vector<StoryControlOption>{{R"("dark")", "Dark"}, {R"("light")", "Light mode"}}));
    EXPECT_TRUE(theme.locked);
    EXPECT_EQ(theme.lockedValue, R"("dark")");
    EXPECT_EQ(theme.defaultValue, R"("light")");
}

TEST(StoryControlPresentationTest, ResolvesLockOverrideInheritedAndDefault) {
    auto make = [](std::string kind, std::vector<StoryControlOption> options = {}) {
        StoryControl control;
        // id and name are copied from kind before the next statement moves out of it, so this
        // order has to stay.
        control.id = control.name = kind;
        control.kind = std::move(kind);
        control.options = std::move(options);
        return control;
    };
    StoryControl text = make("text");
    StoryControl number = make("number");
    StoryControl boolean = make("boolean");
    StoryControl select = make("select", {{R"("dark")", "Dark"}});
    StoryControl locked = select;
    locked.locked = true;
    locked.lockedValue = R"("dark")";
    struct Case {
        const char* name;
        StoryControl control;
        std::optional<std::string> override, inherited;
        StoryControlPresentation expected;
    };
    // The expected values are, in order, the JSON text, the plain text, the label shown and the
    // on/off state. Plain text is read by the control's kind: abc gets quoted on a text control,
    // true stays a bare true on a boolean. An unparsable number keeps abc as its first value but
    // has no plain text and shows the placeholder. A typed array on a select is summed up as 2
    // selected.
    const Case cases[] = {
        {"nothing at all", text, {}, {}, {"null", "", "Choose…", false}},
        {"plain text is quoted", text, "abc", {}, {R"("abc")", "abc", "abc", false}},
        {"plain true on a boolean", boolean, "true", {}, {"true", "1", "1", true}},
        {"unparsable number", number, "abc", {}, {"abc", "", "Choose…", false}},
        {"typed array",
         select,
         R"(@morvex-json:["a","b"])",
         {},
         {R"(["a","b"])", R"(["a","b"])", "2 selected", false}},
        {"inherited option", select, {}, R"(@morvex-json:"dark")", {R"("dark")", "dark", "Dark", false}},
        {"lock beats override", locked, R"(@morvex-json:"light")", {}, {R"("dark")", "dark", "Dark", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoryControlPresentation::make(c.control, c.override, c.inherited), c.expected);
    }
}

TEST(StoryControlValueTest, TypedValuesReachThePageAsTheWriterSortsThem) {
    struct Case {
        Json value;
    };
    const Case cases[] = {
        {Json::parse(R"({"z":1,"a":{"y":[1,2.5,"x/y"],"b":null},"m":true})")},
        {Json::parse(R"([{"b":2,"a":1},[],{}])")},
        {Json("é \"quoted\" \n line")},
        {Json(12.0)},
        {Json(-0.125)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        auto encoded = StoryControlValue::encode(c.value);
        ASSERT_TRUE(encoded.has_value());
        // The encoded text must match the shared writer byte for byte, so escapeSlashes has to be
        // on here: x/y is written as x\/y.
        auto written = writeJson(c.value, {.escapeSlashes = true});
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*encoded, std::string(StoryControlValue::kTypedPrefix) + *written);
        // The round trip also covers null, empty containers and non-ASCII text. Numbers compare by
        // value in nlohmann, so 12.0 would still match if it came back as the integer 12.
        EXPECT_EQ(StoryControlValue::typed({{"k", *encoded}}).at("k"), c.value) << "reads back unchanged";
    }
    // Keys come out sorted, a before b, although the source text lists b first.
    EXPECT_EQ(*StoryControlValue::encode(Json::parse(R"({"b":1,"a":2})")), R"(@morvex-json:{"a":2,"b":1})");
}

TEST(StoryControlValueTest, TypedTextsOfEditorsAndTheirRefusals) {
    struct Case {
        const char* name;
        Result<std::string> encoded;
        std::optional<std::string> expected; // none: refused
    };
    // Number text must be consumed whole, so a leading blank or a trailing px is refused, as are
    // inf, nan and 1e999, which overflows a double. Accepted numbers are normalised: 1.50 becomes
    // 1.5 and 0x10 becomes 16. Text is refused at 1 << 20 bytes or when it is not UTF-8. Colours
    // keep their spelling, but five hex digits, an unknown name, a nested url() and text running
    // past the closing parenthesis are refused.
    const Case cases[] = {
        {"number 1.50", StoryControlValue::encodeNumber("1.50"), "@morvex-json:1.5"},
        {"whole number", StoryControlValue::encodeNumber("12"), "@morvex-json:12"},
        {"hexadecimal", StoryControlValue::encodeNumber("0x10"), "@morvex-json:16"},
        {"leading blank", StoryControlValue::encodeNumber(" 5"), std::nullopt},
        {"unit after digits", StoryControlValue::encodeNumber("5px"), std::nullopt},
        {"infinite", StoryControlValue::encodeNumber("inf"), std::nullopt},
        {"not a number", StoryControlValue::encodeNumber("nan"), std::nullopt},
        {"overflowing", StoryControlValue::encodeNumber("1e999"), std::nullopt},
        {"text", StoryControlValue::encodeText("hello"), R"(@morvex-json:"hello")"},
        {"empty text", StoryControlValue::encodeText(""), R"(@morvex-json:"")"},
        {"1 MB of text", StoryControlValue::encodeText(std::string(1 << 20, 'a')), std::nullopt},
        {"text that is not UTF-8", StoryControlValue::encodeText("\xff\xfe"), std::nullopt},
        {"hex colour", StoryControlValue::encodeColour("#1E90ff"), R"(@morvex-json:"#1E90ff")"},
        {"functional colour", StoryControlValue::encodeColour("rgb(30 144 255 / 50%)"),
         R"x(@morvex-json:"rgb(30 144 255 \/ 50%)")x"},
        {"named colour", StoryControlValue::encodeColour("RebeccaPurple"), R"(@morvex-json:"RebeccaPurple")"},
        {"five hex digits", StoryControlValue::encodeColour("#12345"), std::nullopt},
        {"unknown name", StoryControlValue::encodeColour("blurple"), std::nullopt},
        {"script in a function", StoryControlValue::encodeColour("rgb(1,2,3);}</style><script>"),
         std::nullopt},
        {"url in a function", StoryControlValue::encodeColour("rgb(url(x))"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected)
            EXPECT_EQ(c.encoded.value_or("<refused>"), *c.expected);
        else
            EXPECT_FALSE(c.encoded.has_value());
    }
    EXPECT_EQ(StoryControlValue::encodeBoolean(true), "@morvex-json:true");
    // JSON has no infinity and nlohmann would dump it as null, so encode refuses it rather than
    // change the value silently.
    EXPECT_FALSE(StoryControlValue::encode(Json(std::numeric_limits<double>::infinity())).has_value());
}

} // namespace
} // namespace morvex
