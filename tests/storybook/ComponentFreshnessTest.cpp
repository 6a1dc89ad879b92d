#include "storybook/ComponentFreshness.h"

#include "platform/Sha256.h"
#include "storybook/StoryIndexParser.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;

namespace {

StoryCatalog catalogOf(const std::vector<IndexEntry>& entries) {
    auto catalog = StoryIndexParser::catalog(indexJson(entries));
    EXPECT_TRUE(catalog.has_value());
    return catalog.value_or(StoryCatalog{});
}

const IndexEntry kPrimary{"button--primary",          "Forms/Button",    "Primary", {"autodocs"}, "story",
                          "./src/Button.stories.tsx", "./src/Button.tsx"};
const IndexEntry kCard{"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"};

} // namespace

TEST(ComponentFreshnessTest, TheCatalogFingerprintCoversWhatAStoryRendersFromAndNothingElse) {
    auto base = ComponentFreshnessTracker::catalogFingerprint(catalogOf({kPrimary, kCard}));
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base, ComponentFreshnessTracker::catalogFingerprint(catalogOf({kCard, kPrimary})))
        << "the index's order takes no part";

    // One line per story in id order, tab-separated, absent paths empty.
    EXPECT_EQ(base,
              sha256Hex("button--primary\tForms/Button\tPrimary\t./src/Button.stories.tsx\t./src/Button.tsx\n"
                        "card--basic\tLayout/Card\tBasic\t./src/Card.stories.tsx\t"));

    auto retagged = kPrimary;
    retagged.tags = {"new", "beta"};
    EXPECT_EQ(base, ComponentFreshnessTracker::catalogFingerprint(catalogOf({retagged, kCard})));

    auto moved = kPrimary;
    moved.componentPath = "./src/forms/Button.tsx";
    EXPECT_NE(base, ComponentFreshnessTracker::catalogFingerprint(catalogOf({moved, kCard})));

    EXPECT_EQ(ComponentFreshnessTracker::catalogFingerprint(StoryCatalog{}), sha256Hex(""));
}
