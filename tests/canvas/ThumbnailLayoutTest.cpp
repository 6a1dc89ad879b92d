/*
 * Checks the four rectangles of a thumbnail (icon, title, placeholder and image) against worked
 * sizes, with bounds too narrow or too short among them.
 */
#include "canvas/ThumbnailLayout.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(ThumbnailLayoutTest, TitleStripOnTopAndImageBelow) {
    struct Case {
        CanvasSize bounds;
        bool pairedIcon;
        ThumbnailLayout expected;
    };
    // The title ends 50 short of the right edge: 320 - 50 - 23 = 247, or 227 when the paired icon
    // moves its start to 43. The image gets the height below 26: 226 - 26 = 200. At 40 wide or 10
    // high the difference falls below zero and is held at 0.
    const Case cases[] = {
        {{320, 226}, false, {{0, -1, 18, 18}, {23, 0, 247, 20}, {8, 34, 304, 20}, {0, 26, 320, 200}}},
        {{320, 226}, true, {{0, -1, 38, 18}, {43, 0, 227, 20}, {8, 34, 304, 20}, {0, 26, 320, 200}}},
        // Too narrow for a title; the placeholder keeps what is left.
        {{40, 100}, false, {{0, -1, 18, 18}, {23, 0, 0, 20}, {8, 34, 24, 20}, {0, 26, 40, 74}}},
        // Shorter than the strip: no image area.
        {{100, 10}, false, {{0, -1, 18, 18}, {23, 0, 27, 20}, {8, 34, 84, 20}, {0, 26, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bounds.width << "x" << c.bounds.height << (c.pairedIcon ? " paired" : ""));
        ThumbnailLayout layout = thumbnailLayout(c.bounds, c.pairedIcon);
        EXPECT_EQ(layout.icon, c.expected.icon);
        EXPECT_EQ(layout.title, c.expected.title);
        EXPECT_EQ(layout.placeholder, c.expected.placeholder);
        EXPECT_EQ(layout.image, c.expected.image);
    }
}

} // namespace
} // namespace morvex
