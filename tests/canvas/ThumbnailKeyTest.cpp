/*
 * Pins the text that identifies a rendered thumbnail: how its numbers and globals are written, and
 * which inputs go into it. A base key is made from one story and one set of parts; each case then
 * changes one input or property on copies and compares the new key with the base. The same cases
 * check that the identity, made in one call, carries the key and fingerprint the separate
 * functions give.
 */
#include "canvas/ThumbnailKey.h"

#include "tests/canvas/CanvasCoreFixture.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

TEST(ThumbnailKeyTest, NumbersReadBackTheSameWithWholeNumbersKeepingOneDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole number gets ".0" (390 gives "390.0") and a fraction keeps its digits, but a value
    // written with an exponent gets no ".0": 1e21 gives "1e+21".
    const Case cases[] = {{390, "390.0"},     {391, "391.0"}, {0.1, "0.1"},
                          {390.25, "390.25"}, {-4, "-4.0"},   {1e21, "1e+21"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(thumbnailKeyNumber(c.value), c.text);
    }
}

TEST(ThumbnailKeyTest, EveryInputOfTheRenderingChangesTheKeyAndNothingElseDoes) {
    CanvasNode story = storyNode("s", 10, 20, 390, 300);
    std::string globals = thumbnailGlobalsText({{"theme", "dark"}});
    ThumbnailKeyParts parts{"", globals, "/project/storybook"};
    std::string base = thumbnailKey(story, parts);
    EXPECT_EQ(base, thumbnailKey(story, parts)) << "the same inputs give the same text";

    struct Case {
        const char* name;
        std::function<void(CanvasNode&, ThumbnailKeyParts&)> change;
        bool changesKey;
    };
    // Kept outside the case that uses it: the lambda captures it by reference, so it has to live
    // until the loop has run.
    std::string otherGlobals = thumbnailGlobalsText({{"theme", "light"}});
    const Case cases[] = {
        {"width 390 to 391", [](CanvasNode& n, ThumbnailKeyParts&) { n.width = 391; }, true},
        {"height", [](CanvasNode& n, ThumbnailKeyParts&) { n.height = 301; }, true},
        {"content",
         [](CanvasNode& n, ThumbnailKeyParts&) { std::get<StoryArtboardContent>(n.content).args["a"] = "1"; },
         true},
        {"design edits", [](CanvasNode& n, ThumbnailKeyParts&) { n.designEdits = "{}"; }, true},
        {"canvas globals", [&](CanvasNode&, ThumbnailKeyParts& p) { p.globals = otherGlobals; }, true},
        {"stylesheet", [](CanvasNode&, ThumbnailKeyParts& p) { p.stylesheet = "styles.css:12:3"; }, true},
        {"project folder", [](CanvasNode&, ThumbnailKeyParts& p) { p.projectRoot = ""; }, true},
        {"position",
         [](CanvasNode& n, ThumbnailKeyParts&) {
             n.x = 500;
             n.y = -3;
         },
         false},
        {"title", [](CanvasNode& n, ThumbnailKeyParts&) { n.title = "renamed"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, or an earlier change would still be in the later keys and
        // the position and title cases could not match the base.
        CanvasNode changed = story;
        ThumbnailKeyParts changedParts = parts;
        c.change(changed, changedParts);
        EXPECT_EQ(thumbnailKey(changed, changedParts) != base, c.changesKey);
        ThumbnailIdentity identity = thumbnailIdentity(changed, changedParts);
        EXPECT_EQ(identity.key, thumbnailKey(changed, changedParts));
        EXPECT_EQ(identity.pictureFingerprint, storedPictureFingerprint(changed))
            << "a pass names the stored picture as the rest of the canvas does";
    }
}

TEST(ThumbnailKeyTest, GlobalsAreWrittenInSortedOrder) {
    EXPECT_EQ(thumbnailGlobalsText({{"b", "2"}, {"a", "1"}}), R"({"a":"1","b":"2"})");
    EXPECT_EQ(thumbnailGlobalsText({}), "{}");
}

} // namespace
} // namespace morvex::test
