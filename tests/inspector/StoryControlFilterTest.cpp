/*
 * Checks which story controls pass the inspector's search and override filters, what is said when
 * none do, and how each control's row is presented. The tests are tables of cases that build plain
 * control values and call free or static functions, so no window or main loop is needed. Filter
 * results are compared as lists of ids in their original order.
 */
#include "inspector/values/StoryControlFilter.h"

#include "inspector/values/StoryControlRowKind.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Every control gets the kind "text", so a search for that word would return all of them if kinds
// were searched.
StoryControl storyFilterControl(std::string id, std::string name, std::string description = {}) {
    StoryControl control;
    control.id = std::move(id);
    control.name = std::move(name);
    control.description = std::move(description);
    control.kind = "text";
    return control;
}

TEST(StoryControlFilterTest, SearchesNameAndDescriptionAsTypedAndFiltersOverrides) {
    const std::vector<StoryControl> controls = {
        storyFilterControl("size", "Size", "How big the ABC button is"),
        storyFilterControl("label", "Label text"),
        storyFilterControl("tint", "Tint", "Colour of the label"),
        storyFilterControl("xyz", "Other"),
    };
    // Overrides are keyed by control id. The value is a marker followed by JSON text, which is why
    // the colour carries its own quotes.
    const StringMap overrides = {{"tint", "@morvex-json:\"#fff\""}};
    struct Case {
        const char* search;
        bool onlyOverrides;
        StringMap values;
        std::vector<std::string> expected;
    };
    // Search and override filter must both pass. In the last case "size" matches the search but
    // has no override, while "tint" has one but does not match, so nothing is left. "Label t"
    // shows that a query is matched as one run of text, blank included.
    const Case cases[] = {
        {"", false, {}, {"size", "label", "tint", "xyz"}},
        {"abc", false, {}, {"size"}},            // the description, case ignored
        {"LABEL", false, {}, {"label", "tint"}}, // name of one, description of the other, in list order
        {"xyz", false, {}, {}},                  // ids are not searched
        {"text", false, {}, {"label"}},          // nor kinds: only the name says "text"
        {"Tint ", false, {}, {}},                // a trailing blank is kept
        {"Label t", false, {}, {"label"}},
        {"", true, overrides, {"tint"}},
        {"", true, {}, {}}, // nothing overridden: nothing passes
        {"size", true, overrides, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string("search '") + test.search + "' only overrides " +
                     (test.onlyOverrides ? "on" : "off"));
        auto passing = StoryControlFilter::filtered(controls, test.search, test.onlyOverrides, test.values);
        EXPECT_EQ(StoryControlFilter::controlIDs(passing), test.expected);
    }
}

TEST(StoryControlFilterTest, SearchRowFromNineControlsAndEmptyStates) {
    EXPECT_FALSE(StoryControlFilter::showsSearchRow(8));
    EXPECT_TRUE(StoryControlFilter::showsSearchRow(9));
    // The first number is how many controls there are, the second how many passed. With 0 and 0
    // there is nothing to edit, with 3 and 0 the filter hid everything, and once one passes the
    // text is empty.
    EXPECT_EQ(StoryControlFilter::emptyStateText(0, 0), "No editable properties");
    EXPECT_EQ(StoryControlFilter::emptyStateText(3, 0), "No matching properties");
    EXPECT_EQ(StoryControlFilter::emptyStateText(3, 1), "");
}

TEST(StoryControlRowKindTest, EditorTrailingSlotAndDraftIdentityFollowTheControl) {
    // A random value is enough, as the test only checks whether this same identity comes back.
    auto identity = Uuid::random();
    struct Case {
        const char* kind;
        bool options;
        bool locked;
        std::optional<std::string> override;
        StoryControlRowKind editor;
        StoryControlTrailing trailing;
        const char* placeholder;
        bool keepsDraftIdentity;
    };
    // A lock wins over an override: the locked select has an override and still shows the lock,
    // not the reset. Without a lock, an override brings the reset, and with neither the slot is
    // empty. The draft identity is kept for the rows edited as text and is absent for checkboxes
    // and menus.
    const Case cases[] = {
        {"boolean", false, false, std::nullopt, StoryControlRowKind::checkbox, StoryControlTrailing::empty,
         "Value", false},
        // A boolean with options is a menu, not a checkbox.
        {"boolean", true, false, "@morvex-json:true", StoryControlRowKind::option,
         StoryControlTrailing::reset, "Value", false},
        {"select", true, true, "@morvex-json:\"a\"", StoryControlRowKind::option, StoryControlTrailing::lock,
         "Value", false},
        {"number", false, false, "@morvex-json:1", StoryControlRowKind::text, StoryControlTrailing::reset,
         "Number", true},
        {"range", false, true, std::nullopt, StoryControlRowKind::text, StoryControlTrailing::lock, "Number",
         true},
        {"object", false, false, std::nullopt, StoryControlRowKind::text, StoryControlTrailing::empty,
         "Value", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.kind) + (test.options ? " with options" : "") +
                     (test.locked ? " locked" : ""));
        StoryControl control = storyFilterControl("c", "C");
        control.kind = test.kind;
        control.locked = test.locked;
        // The same single option serves every kind, even the boolean, because the expected editor
        // depends on there being options and not on their values.
        if (test.options) control.options = {{"\"a\"", "A"}};
        EXPECT_EQ(storyControlRowKind(control), test.editor);
        EXPECT_EQ(storyControlTrailing(control, test.override), test.trailing);
        EXPECT_EQ(storyControlPlaceholder(control), test.placeholder);
        EXPECT_EQ(storyControlResetIdentity(control, identity),
                  test.keepsDraftIdentity ? std::optional(identity) : std::nullopt);
    }
}

} // namespace
} // namespace morvex
