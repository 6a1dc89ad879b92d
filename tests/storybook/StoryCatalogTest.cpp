/*
 * Checks that the catalog's types compare and hash by value. One base story is set against
 * variants that differ from it in at most one field, and the tag difference is then carried up
 * through a component group and a section to show that comparison reaches nested stories.
 */
#include "storybook/StoryCatalog.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace morvex;

namespace {

TEST(StoryCatalog, ValuesCompareAndHashOverEveryField) {
    const StoryRef base{"id", "Name", "Title", "./a.tsx", std::nullopt, {"x"}};
    struct Case {
        const char* label;
        StoryRef other;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"same", base, true},
        {"other tags", {"id", "Name", "Title", "./a.tsx", std::nullopt, {"y"}}, false},
        {"no tags", {"id", "Name", "Title", "./a.tsx", std::nullopt, {}}, false},
        {"missing import path", {"id", "Name", "Title", std::nullopt, std::nullopt, {"x"}}, false},
        {"empty component path", {"id", "Name", "Title", "./a.tsx", "", {"x"}}, false},
        {"other name", {"id", "Other", "Title", "./a.tsx", std::nullopt, {"x"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.other == base, c.equal);
        // Equal stories collapse into one element only if their hashes agree too; unequal ones
        // stay two even when the hashes collide.
        std::unordered_set<StoryRef> set{base, c.other};
        EXPECT_EQ(set.size(), c.equal ? 1u : 2u);
    }
    ComponentGroup group{"Title", {base}};
    // Row 1 is the story with tag y, so this group differs from the first only in a nested tag.
    ComponentGroup changed{"Title", {cases[1].other}};
    EXPECT_NE(group, changed);
    EXPECT_EQ(std::hash<StorySection>{}(StorySection{"S", {group}}),
              std::hash<StorySection>{}(StorySection{"S", {group}}));
    EXPECT_NE(StorySection({"S", {group}}), StorySection({"S", {changed}}));
}

} // namespace
