/*
 * Checks the pure functions behind a control's option list: which kinds take several values, which
 * options a search leaves, which values a stored array ticks, and how ticks become an array again.
 * Ticks are JSON texts held in a set, so ticked() and appliedArray() have to agree on one spelling
 * for each value.
 */
#include "inspector/values/StoryOptionsChoice.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// Values are JSON texts, so a string option carries its own quotes; labels are plain text.
const std::vector<StoryControlOption> kSizes = {
    {"\"small\"", "Small"}, {"\"medium\"", "Medium"}, {"\"large\"", "Large"}, {"{\"a\":1}", "Custom"}};

std::vector<std::string> labels(const std::vector<StoryControlOption>& options) {
    std::vector<std::string> result;
    for (const auto& option : options)
        result.push_back(option.label);
    return result;
}

TEST(StoryOptionsChoiceTest, OnlyListKindsTakeSeveralValues) {
    for (const auto* kind : {"check", "inline-check", "multi-select"})
        EXPECT_TRUE(StoryOptionsChoice::takesSeveral(kind)) << kind;
    for (const auto* kind : {"select", "radio", "inline-radio", "Check", "multi-select ", ""})
        EXPECT_FALSE(StoryOptionsChoice::takesSeveral(kind)) << kind;
}

TEST(StoryOptionsChoiceTest, SearchFindsLabelsIgnoringCaseAndNeverValues) {
    struct Case {
        std::string search;
        std::vector<std::string> expected;
    };
    // The text a": occurs in the value of Custom but not in its label, so it finds nothing. The
    // trailing space in "large " is not trimmed and so matches no label either.
    const std::vector<Case> cases = {
        {"", {"Small", "Medium", "Large", "Custom"}},
        {"MED", {"Medium"}},
        {"l", {"Small", "Large"}},
        {"small", {"Small"}},
        {"\"small\"", {}},
        {"a\":", {}},
        {"large ", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.search);
        EXPECT_EQ(labels(StoryOptionsChoice::filter(kSizes, test.search)), test.expected);
    }
    EXPECT_TRUE(StoryOptionsChoice::filter({}, "").empty());
}

TEST(StoryOptionsChoiceTest, OnlyAnArrayTicksItsElements) {
    struct Case {
        std::string json;
        std::set<std::string> expected;
    };
    // Elements come back in one normal spelling: object keys sorted, 3.0 as 3 and the slash in x/y
    // escaped. An option must be spelled the same way to be found in the set.
    const std::vector<Case> cases = {
        {R"(["small","large"])", {"\"small\"", "\"large\""}},
        {R"([{"b":2,"a":1}, 3.0, "x/y"])", {R"({"a":1,"b":2})", "3", R"("x\/y")"}},
        {R"("small")", {}},
        {"3", {}},
        {"null", {}},
        {"{\"a\":1}", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.json);
        EXPECT_EQ(StoryOptionsChoice::ticked(test.json), test.expected);
    }
}

TEST(StoryOptionsChoiceTest, ApplyFollowsTheOptionsOrderThenAppendsValuesNoOptionOffers) {
    struct Case {
        std::string name;
        std::set<std::string> ticked;
        std::string expected;
    };
    // The set has already lost the order of ticking. Offered values follow kSizes, so large
    // precedes the rest, then the leftovers come in the set's sorted order, alpha before zeta.
    const std::vector<Case> cases = {
        {"option order, not ticking order", {"\"large\"", "\"small\""}, R"(["small","large"])"},
        {"an unoffered value goes last",
         {"\"zeta\"", "\"large\"", "\"alpha\""},
         R"(["large","alpha","zeta"])"},
        {"an object value keeps sorted keys", {"{\"a\":1}", "\"medium\""}, R"(["medium",{"a":1}])"},
        {"an entry that is no JSON is dropped", {"oops", "\"small\""}, R"(["small"])"},
        {"nothing ticked", {}, "[]"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(StoryOptionsChoice::appliedArray(kSizes, test.ticked), test.expected);
    }
}

} // namespace
} // namespace morvex::test
