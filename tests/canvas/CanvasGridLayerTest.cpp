/*
 * Checks the arithmetic of the dot grid without a window: how far apart the dots are at a zoom,
 * how many tiles cover a view and where the layer sits after a pan. One update() call takes view
 * size, spacing, backing scale and origin, and the tests read the results from the same layer. The
 * last test looks at the pixels of a single tile.
 */
#include "canvas/CanvasGridLayer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(CanvasGridLayerTest, SpacingAndTilesFollowTheZoom) {
    struct Case {
        double scale;
        double spacing;
        double tileWidth;
        int dotsAcross;
    };
    // Spacing is 32 times the scale but at least 12, so 0.2 gives 12 and not 6.4. A tile holds as
    // many whole spacings as fit in 256: 21 * 12 = 252, since a 22nd dot would need 264.
    const Case cases[] = {{1, 32, 256, 8}, {0.2, 12, 252, 21}, {4, 128, 256, 2}, {0.375, 12, 252, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        CanvasGridLayer grid;
        grid.update({1000, 700}, gridSpacing(c.scale), 1, {0, 0});
        EXPECT_DOUBLE_EQ(grid.spacing(), c.spacing);
        EXPECT_DOUBLE_EQ(grid.tileWidth(), c.tileWidth);
        EXPECT_EQ(static_cast<int>(std::lround(grid.tileWidth() / grid.spacing())), c.dotsAcross);
    }
}

TEST(CanvasGridLayerTest, TilesCoverTheViewPastItsEdges) {
    CanvasGridLayer grid;
    grid.update({1000, 700}, 32, 2, {0, 0});
    // The layer may start up to one spacing before the view's edge, so that much is added before
    // rounding up: (1000 + 32) / 256 gives 5 columns, (700 + 32) / 256 gives 3 rows.
    EXPECT_EQ(grid.columns(), 5);
    EXPECT_EQ(grid.rows(), 3);
    ASSERT_EQ(grid.tiles().size(), 15u);
    // Tiles run row by row, so index 6 of 5 columns is row 1, column 1. Its place is relative to
    // the layer, not to the view.
    EXPECT_EQ(grid.tiles()[6], (CanvasRect{256, 256, 256, 256}));
    grid.update({1500, 700}, 32, 2, {0, 0});
    EXPECT_EQ(grid.tiles().size(), 6u * 3u);
    grid.update({200, 100}, 32, 2, {0, 0});
    EXPECT_EQ(grid.tiles().size(), 1u);
}

TEST(CanvasGridLayerTest, PanningKeepsADotOnTheOrigin) {
    CanvasGridLayer grid;
    for (double spacing : {12.0, 27.2, 32.0, 128.0}) {
        for (CanvasPoint origin : {CanvasPoint{0, 0}, CanvasPoint{100, 90}, CanvasPoint{-1234.5, 77.25},
                                   CanvasPoint{1e6 + 0.3, -1e6}}) {
            SCOPED_TRACE(testing::Message() << spacing << " at " << origin.x << "," << origin.y);
            grid.update({1000, 700}, spacing, 2, origin);
            // The layer shifts by less than one spacing however far the pan goes. With spacing 32
            // and origin x = 100 it sits at -12: the first dot is at 4, and (100 - 4) / 32 = 3
            // whole steps.
            CanvasPoint at = grid.position();
            EXPECT_GT(at.x, -spacing);
            EXPECT_LE(at.x, 0);
            EXPECT_GT(at.y, -spacing);
            EXPECT_LE(at.y, 0);
            // The first dot's centre lies a whole number of spacings from the origin.
            double steps = (origin.x - (at.x + spacing * 0.5)) / spacing;
            EXPECT_NEAR(steps, std::round(steps), 1e-6);
            steps = (origin.y - (at.y + spacing * 0.5)) / spacing;
            EXPECT_NEAR(steps, std::round(steps), 1e-6);
        }
    }
}

TEST(CanvasGridLayerTest, KeepsTheFourLastTexturesLeastRecentlyUsedFirst) {
    CanvasGridLayer grid;
    grid.update({800, 600}, 32, 2, {0, 0});
    auto at32 = grid.tileImage();
    grid.update({800, 600}, 40, 2, {0, 0});
    grid.update({800, 600}, 32, 2, {0, 0});
    EXPECT_EQ(grid.tileImage(), at32) << "a return to a recent zoom reuses its texture";
    // Four new spacings fill the cache and push out both 40 and 32, which leaves 50 as the least
    // recently used.
    for (double spacing : {50.0, 60.0, 70.0, 80.0})
        grid.update({800, 600}, spacing, 2, {0, 0});
    ASSERT_EQ(grid.recentTextures().size(), 4u);
    EXPECT_EQ(grid.recentTextures().front().spacing, 50);
    grid.update({800, 600}, 32, 2, {0, 0});
    EXPECT_NE(grid.tileImage(), at32) << "evicted after four others";
    auto before = grid.tileImage();
    grid.update({800, 600}, 32, 1, {0, 0});
    EXPECT_NE(grid.tileImage(), before) << "another backing scale renders anew";
    EXPECT_EQ(grid.tileImage()->pixelSize, 256);
}

TEST(CanvasGridLayerTest, RefusesWhatItCannotDraw) {
    CanvasGridLayer grid;
    grid.update({800, 600}, 32, 2, {10, 10});
    CanvasPoint position = grid.position();
    // These calls pass another origin than the first one did, so an update that was refused
    // halfway would show in the position.
    for (CanvasSize size : {CanvasSize{0, 600}, CanvasSize{800, -1}})
        grid.update(size, 50, 2, {0, 0});
    grid.update({800, 600}, NAN, 2, {0, 0});
    grid.update({800, 600}, 32, INFINITY, {0, 0});
    EXPECT_EQ(grid.spacing(), 32);
    EXPECT_EQ(grid.position(), position);
    EXPECT_EQ(grid.viewportSize(), (CanvasSize{800, 600}));
}

TEST(GridTextureTest, DotsSitAtCellCentresInGreyOnAnOpaqueBackground) {
    auto texture = renderGridTexture(256, 32, 2);
    ASSERT_EQ(texture->pixelSize, 512);
    auto pixel = [&](int x, int y) { return &texture->rgba[(static_cast<std::size_t>(y) * 512 + x) * 4]; };
    // Dot (0, 0) is centred at 16 points = 32 pixels: the four pixels around it are covered.
    for (auto [x, y] : {std::pair{31, 31}, std::pair{32, 32}, std::pair{31, 32}}) {
        // The dot's edge may cover a pixel in part, so the test asks for a clear rise over the
        // background, not for the full dot grey.
        EXPECT_GT(pixel(x, y)[0], kGridBackgroundGrey + 8) << x << "," << y;
        EXPECT_LE(pixel(x, y)[0], kGridDotGrey);
    }
    EXPECT_EQ(pixel(0, 0)[0], kGridBackgroundGrey);
    EXPECT_EQ(pixel(64, 40)[0], kGridBackgroundGrey) << "between dots";
    EXPECT_GT(pixel(7 * 64 + 32, 7 * 64 + 32)[0], kGridBackgroundGrey + 8) << "the last dot";
    // A tile with any see-through pixel is blended over the background, which
    // software GL does unevenly.
    for (std::size_t offset = 0; offset < texture->rgba.size(); offset += 4)
        ASSERT_EQ(texture->rgba[offset + 3], 255) << "pixel " << offset / 4;
}

} // namespace
} // namespace morvex
