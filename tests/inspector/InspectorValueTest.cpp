/*
 * Pins down how inspector fields turn CSS text into what the user sees, and what the user enters
 * back into CSS. The InspectorValue tests are tables of conversions, in which the word Mixed is
 * the result when there is no single value to show. The scrub test covers the arithmetic from drag
 * distance to new number. The InspectorFieldState tests play out a field's life through focus,
 * draft, commit, Escape, arrow keys and dragging, and read the outcome from what the apply
 * callbacks recorded. Draft and value are separate, so an owner may change the value while the
 * user is typing.
 */
#include "inspector/values/InspectorValue.h"

#include "inspector/values/InspectorFieldState.h"
#include "inspector/values/ScrubStep.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace morvex {
namespace {

TEST(InspectorValueTest, NumbersShowAtMostTwoDecimalsAndNeverNegativeZero) {
    struct Case {
        double value;
        const char* text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Rounding comes first and trailing zeros go afterwards, so 99.999 turns into 100, whose own
    // zeros stay. -0.004 rounds to zero and must lose its sign, while -0.005 rounds away from zero
    // to -0.01. Large numbers are written out without an exponent, and what is not finite shows as
    // Mixed.
    for (const Case& test : std::initializer_list<Case>{{12, "12"},
                                                        {12.5, "12.5"},
                                                        {1.256, "1.26"},
                                                        {99.999, "100"},
                                                        {100, "100"},
                                                        {-0.004, "0"},
                                                        {-0.005, "-0.01"},
                                                        {0.1 + 0.2, "0.3"},
                                                        {1e-9, "0"},
                                                        {1e20, "100000000000000000000"},
                                                        {infinity, "Mixed"},
                                                        {-infinity, "Mixed"},
                                                        {std::nan(""), "Mixed"}}) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(InspectorValue::number(test.value), test.text);
    }
}

TEST(InspectorValueTest, ReadsOnlyWholeCLocaleNumbers) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // The whole text must be a number: a space at either end, a unit or a decimal comma makes it
    // unreadable. A leading plus and an exponent are accepted, but 1e999 is too large for a double
    // and gives none.
    for (const Case& test : std::initializer_list<Case>{{"12", 12},
                                                        {"-3.5", -3.5},
                                                        {"+2e3", 2000},
                                                        {".5", 0.5},
                                                        {" 12", std::nullopt},
                                                        {"12 ", std::nullopt},
                                                        {"12px", std::nullopt},
                                                        {"1,5", std::nullopt},
                                                        {"", std::nullopt},
                                                        {"1e999", std::nullopt},
                                                        {"Mixed", std::nullopt}}) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(InspectorValue::readNumber(test.text), test.number);
    }
    // Infinity written as a word does read as a number here, so callers that need a usable length
    // have to go through readFiniteNumber().
    EXPECT_TRUE(InspectorValue::readNumber("inf"));
    EXPECT_FALSE(InspectorValue::readFiniteNumber("inf"));
    EXPECT_FALSE(InspectorValue::readFiniteNumber("nan"));
}

TEST(InspectorValueTest, EdgesExpandTheBoxShorthand) {
    using Edges = std::array<std::string, 4>;
    struct Case {
        const char* text;
        Edges edges;
    };
    // The order is top, right, bottom, left, as in CSS. With three values the left edge copies the
    // right one, so 1px 2px 3px ends in 2px. Runs of spaces and tabs separate values, and no
    // values or more than four make all edges Mixed.
    for (const Case& test :
         std::initializer_list<Case>{{"4px", {"4px", "4px", "4px", "4px"}},
                                     {"1px 2px", {"1px", "2px", "1px", "2px"}},
                                     {"1px 2px 3px", {"1px", "2px", "3px", "2px"}},
                                     {" 1px\t2px  3px 4px ", {"1px", "2px", "3px", "4px"}},
                                     {"", {"Mixed", "Mixed", "Mixed", "Mixed"}},
                                     {"1 2 3 4 5", {"Mixed", "Mixed", "Mixed", "Mixed"}}}) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(InspectorValue::edges(test.text), test.edges);
    }
}

TEST(InspectorValueTest, DimensionsAndTypedCSS) {
    struct Case {
        const char* text;
        const char* field;
    };
    // px and deg are dropped and the number is rounded, while a percentage or calc() passes
    // through unchanged. The keywords auto, normal and none give the label passed as second
    // argument; the match is case-sensitive, so AUTO stays as it is.
    for (const Case& test : std::initializer_list<Case>{{"12px", "12"},
                                                        {"45deg", "45"},
                                                        {"12.345px", "12.35"},
                                                        {"AUTO", "AUTO"},
                                                        {"auto", "Auto"},
                                                        {"normal", "Auto"},
                                                        {"none", "Auto"},
                                                        {"inf", "Mixed"},
                                                        {"Mixed", "Mixed"},
                                                        {"50%", "50%"},
                                                        {"calc(1px + 2em)", "calc(1px + 2em)"}}) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(InspectorValue::dimension(test.text, "Auto"), test.field);
    }
    struct TypedCase {
        const char* text;
        const char* unit;
        const char* css;
    };
    // Typed text is trimmed first. A finite number is rounded and gets the unit, so 12.345 becomes
    // 12.35px. Other text gets no unit, which is why inf does not turn into infpx, and Auto is
    // lowercased to the CSS keyword.
    for (const TypedCase& test : std::initializer_list<TypedCase>{{" Auto \n", "px", "auto"},
                                                                  {"12", "px", "12px"},
                                                                  {"12.345", "px", "12.35px"},
                                                                  {"12", "", "12"},
                                                                  {"inf", "px", "inf"},
                                                                  {" 2rem ", "px", "2rem"}}) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(InspectorValue::cssDimension(test.text, test.unit), test.css);
    }
    EXPECT_EQ(InspectorValue::uniform({"4px", "4px"}), "4px");
    EXPECT_EQ(InspectorValue::uniform({"4px", "5px"}), "Mixed");
    // An empty list has no common value, so it gives Mixed just as differing values do.
    EXPECT_EQ(InspectorValue::uniform({}), "Mixed");
}

TEST(ScrubStepTest, ModifiersScaleTheWholeDrag) {
    struct Case {
        double start;
        double translation;
        StepModifiers modifiers;
        const char* value;
    };
    // The distance is first rounded to whole steps and then multiplied by the step size. 7.4 is 7
    // steps: with alt 7 times 0.1 gives 10.7, with shift 7 times 10 gives 80, and shift wins when
    // both are held. Halves round away from zero, so -2.5 is 3 steps down, from 10 to 7.
    for (const Case& test : std::initializer_list<Case>{{10, 7.4, {.shift = false, .alt = true}, "10.7"},
                                                        {10, 7.4, {.shift = true, .alt = false}, "80"},
                                                        {10, 7.4, {.shift = true, .alt = true}, "80"},
                                                        {10, -2.5, {}, "7"},
                                                        {10, 2.5, {}, "13"},
                                                        {10, 0.4, {}, "10"}}) {
        SCOPED_TRACE(test.translation);
        EXPECT_EQ(InspectorValue::number(scrubbedValue(test.start, test.translation, test.modifiers)),
                  test.value);
    }
    EXPECT_EQ(arrowStep({.shift = true, .alt = false}), 10);
    // Alt leaves an arrow step at 1, unlike a drag, where it makes the step 0.1.
    EXPECT_EQ(arrowStep({.shift = false, .alt = true}), 1);
}

// A field whose owner records what reaches it and, like most owners, takes
// the applied text as its new value only when told to.
struct FieldOwner {
    std::vector<std::string> applied;
    // The callback holds this, so a FieldOwner must stay where it was built and not be copied or
    // moved. The field comes after the vector it writes to, so it is also destroyed before it. The
    // flag true makes the field numeric, which arrow keys and dragging need.
    InspectorFieldState field{"10", true, [this](const std::string& text) { applied.push_back(text); }};
};

TEST(InspectorFieldStateTest, CommitsTrimmedChangedTextOnce) {
    FieldOwner owner;
    owner.field.focusGained();
    owner.field.setDraft("  42 \n");
    EXPECT_TRUE(owner.field.commit());
    owner.field.focusLost(); // Return gave up focus: the focus-loss commit adds nothing
    EXPECT_EQ(owner.applied, std::vector<std::string>{"42"});
    // The owner never called setValue(), so once focus is gone the draft falls back to 10 and the
    // 42 that was handed on is not shown.
    EXPECT_EQ(owner.field.draft(), "10");

    // The owner kept its value: the same text is not handed on again…
    owner.field.focusGained();
    owner.field.setDraft("42");
    // The field remembers the last text it handed on, even across a new focus period, and compares
    // with that as well as with its value. Without this, an owner that keeps its value would get
    // 42 a second time.
    EXPECT_FALSE(owner.field.commit());
    // …until Escape forgets it.
    owner.field.escape();
    EXPECT_EQ(owner.field.draft(), "10");
    owner.field.setDraft("42");
    EXPECT_TRUE(owner.field.commit());
    EXPECT_EQ(owner.applied.size(), 2u);
}

TEST(InspectorFieldStateTest, RefusesEmptyUnchangedAndOversizedText) {
    FieldOwner owner;
    owner.field.focusGained();
    // The three refusals have different reasons: 10 equals the current value, the blank text is
    // empty once trimmed, and the last one is 1,048,576 digits long.
    for (std::string text : {std::string("10"), std::string(" \t"), std::string(1 << 20, '7')}) {
        owner.field.setDraft(text);
        EXPECT_FALSE(owner.field.commit());
    }
    // The oversized draft is still pending here, so the commit on focus loss has to refuse it too
    // before the draft returns to the value.
    owner.field.focusLost();
    EXPECT_TRUE(owner.applied.empty());
    EXPECT_EQ(owner.field.draft(), "10");
    EXPECT_EQ(owner.field.value(), "10");
}

TEST(InspectorFieldStateTest, EditsStayWithTheTargetOfTheirFocusPeriod) {
    std::vector<std::string> toFirst, toApply;
    InspectorFieldState field(
        "1", false, [&](const std::string& text) { toApply.push_back(text); },
        [&]() -> InspectorFieldState::Apply {
            // The returned lambda refers to toFirst in the test body, not to anything in the
            // lambda that creates it, so it can be called later. Because this provider is given,
            // the edit must go to its function and the plain apply gets nothing.
            return [&](const std::string& text) { toFirst.push_back(text); };
        });
    field.focusGained();
    field.setDraft("2");
    field.setValue("5", true); // the owner moved on while the user typed
    EXPECT_EQ(field.draft(), "2");
    // Losing focus commits the draft 2 to the target of this focus period, and only then does the
    // draft take up the 5 that the owner set meanwhile.
    field.focusLost();
    EXPECT_EQ(toFirst, std::vector<std::string>{"2"});
    EXPECT_TRUE(toApply.empty());
    EXPECT_EQ(field.draft(), "5");
}

TEST(InspectorFieldStateTest, ArrowKeysStepReadableNumbersOnly) {
    struct Case {
        const char* value;
        int direction;
        StepModifiers modifiers;
        std::optional<std::string> applied;
    };
    // A step adds 1, or 10 with shift, to the value, so 9.5 becomes 10.5 or 19.5 and its fraction
    // is kept. Zero may go below to -1. Words cannot be stepped: arrow() returns false and nothing
    // is applied.
    for (const Case& test : std::initializer_list<Case>{{"9.5", 1, {}, "10.5"},
                                                        {"9.5", 1, {.shift = true, .alt = false}, "19.5"},
                                                        {"9.5", 1, {.shift = false, .alt = true}, "10.5"},
                                                        {"0", -1, {}, "-1"},
                                                        {"auto", 1, {}, std::nullopt},
                                                        {"Mixed", -1, {}, std::nullopt}}) {
        SCOPED_TRACE(test.value);
        std::optional<std::string> applied;
        InspectorFieldState field(test.value, true, [&](const std::string& text) { applied = text; });
        EXPECT_EQ(field.arrow(test.direction, test.modifiers), test.applied.has_value());
        EXPECT_EQ(applied, test.applied);
    }
    // The value 9 is readable, but the field is not numeric, so arrow() refuses it. The apply
    // passed here is empty, so there is nothing to call.
    InspectorFieldState text("9", false, {});
    EXPECT_FALSE(text.arrow(1, {}));
}

TEST(InspectorFieldStateTest, ScrubHandsOnEachNewValueOnce) {
    FieldOwner owner;
    auto origin = owner.field.scrubOrigin();
    // The origin is an optional, and this check also guards the dereference in the next call.
    ASSERT_EQ(origin, 10);
    owner.field.startScrub(*origin);
    // Each translation counts from the origin 10, not from the step before. 0.3 gives 10, which is
    // no change; 1.0 gives 11; 1.2 gives 11 again and is dropped; 2.0 gives 12; -2.5 gives 7.
    for (double translation : {0.3, 1.0, 1.2, 2.0, -2.5})
        owner.field.scrubTo(translation, {});
    EXPECT_TRUE(owner.field.endScrub());
    // The first call ended the drag, so a second one finds none running and returns false.
    EXPECT_FALSE(owner.field.endScrub());
    EXPECT_EQ(owner.applied, (std::vector<std::string>{"11", "12", "7"}));

    // A drag needs a readable number and a numeric field. Mixed fails the first condition, and the
    // text field below fails the second although it holds 10.
    InspectorFieldState mixed("Mixed", true, {});
    EXPECT_FALSE(mixed.scrubOrigin());
    InspectorFieldState words("10", false, {});
    EXPECT_FALSE(words.scrubOrigin());
}

} // namespace
} // namespace morvex
