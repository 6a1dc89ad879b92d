/*
 * Checks the arithmetic that turns item sizes, scales and crops into pixel sizes, without loading
 * a page. A screenshot is sized for one item and may be cut to a crop, an export lays out one or
 * more items on one image, and a snapshot is fitted to a requested width. Screenshots stay within
 * 16 million pixels and exports within about 32 million, both with sides of at most 8192. Input
 * that cannot be drawn comes back as an error with a fixed message.
 */
#include "preview/CaptureSizing.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace morvex::test {
namespace {

// Comparisons such as `width <= 0` are false for NaN, so a plain range check would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(CaptureSizingTest, AScreenshotStaysWithinTwiceTheItemAndThePixelLimits) {
    struct Case {
        const char* name;
        double width, height, scale;
        int captureWidth, pixelWidth, pixelHeight;
    };
    // The scale is held between 0.1 and 2 and lowered further where a limit asks for it. 10000 x
    // 400 shrinks by 0.8192 to 8192 x 327.68, rounded to 328. 4000 x 4000 at 2 would be 64 million
    // pixels, four times the limit, so each side is halved to 4000.
    const Case cases[] = {
        {"twice the size, under both limits", 1000, 800, 2, 2000, 2000, 1600},
        {"the 8192-pixel side", 10000, 400, 1, 8192, 8192, 328},
        {"exactly 16 million pixels", 4000, 4000, 2, 4000, 4000, 4000},
        {"the area limit", 10000, 10000, 1, 4000, 4000, 4000},
        {"scale 3 counts as 2", 100, 50, 3, 200, 200, 100},
        {"scale 0 counts as 0.1", 1000, 500, 0, 100, 100, 50},
        {"a negative scale counts as 0.1", 1000, 500, -4, 100, 100, 50},
        {"scale 0.01 counts as 0.1", 1000, 500, 0.01, 100, 100, 50},
        {"never below one pixel", 2, 2, 0.1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sizing = CaptureSizing::screenshot(c.width, c.height, c.scale, std::nullopt);
        ASSERT_TRUE(sizing.has_value());
        EXPECT_EQ(sizing->captureWidth, c.captureWidth);
        EXPECT_EQ(sizing->pixelWidth, c.pixelWidth);
        EXPECT_EQ(sizing->pixelHeight, c.pixelHeight);
    }
}

TEST(CaptureSizingTest, ASnapshotIsScaledToTheWidthAskedOrOnlyEverShrunk) {
    struct Case {
        const char* name;
        int drawnWidth, drawnHeight, pixelWidth;
        SnapshotFit fit;
        PixelSize expected;
    };
    // Height follows width in proportion: 220 * 1200 / 280 = 942.9 gives 943. Neither side falls
    // below one pixel: 1000 x 1 at width 64 would be 0.064 high and becomes 1.
    const Case cases[] = {
        {"an export enlarges a small page", 280, 220, 1200, SnapshotFit::exactWidth, {1200, 943}},
        {"an export shrinks a large one", 2000, 1000, 500, SnapshotFit::exactWidth, {500, 250}},
        {"a still keeps what a small page drew", 280, 220, 1200, SnapshotFit::atMostWidth, {280, 220}},
        {"a still shrinks a large page", 2000, 1000, 500, SnapshotFit::atMostWidth, {500, 250}},
        {"the width drawn is kept as it is", 640, 480, 640, SnapshotFit::exactWidth, {640, 480}},
        {"a sliver keeps a pixel", 1000, 1, 64, SnapshotFit::atMostWidth, {64, 1}},
        {"no width counts as one pixel", 300, 150, 0, SnapshotFit::atMostWidth, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureSizing::snapshotSize(c.drawnWidth, c.drawnHeight, c.pixelWidth, c.fit), c.expected);
    }
}

TEST(CaptureSizingTest, AScreenshotRefusesWhatCannotBeDrawn) {
    struct Case {
        const char* name;
        double width, height, scale;
        std::optional<CanvasRect> crop;
        std::string message;
    };
    const std::string invalid = "Invalid artboard dimensions or scale.";
    // An infinite scale is refused, although a finite one that is too large is lowered to 2.
    // Touching is not overlapping: a crop starting at x = 100 on an item 100 wide shares no area
    // with it.
    const Case cases[] = {
        {"scale not a number", 100, 100, kNaN, std::nullopt, invalid},
        {"infinite scale", 100, 100, kInfinity, std::nullopt, invalid},
        {"zero width", 0, 100, 1, std::nullopt, invalid},
        {"negative height", 100, -1, 1, std::nullopt, invalid},
        {"infinite width", kInfinity, 100, 1, std::nullopt, invalid},
        {"crop without area", 100, 100, 1, CanvasRect{10, 10, 0, 20}, "This node has no visible bounds."},
        {"crop not finite", 100, 100, 1, CanvasRect{kNaN, 10, 5, 5}, "This node has no visible bounds."},
        {"crop outside the item", 100, 100, 1, CanvasRect{150, 10, 20, 20},
         "This node is outside the artboard viewport."},
        {"crop touching the edge only", 100, 100, 1, CanvasRect{100, 0, 20, 20},
         "This node is outside the artboard viewport."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sizing = CaptureSizing::screenshot(c.width, c.height, c.scale, c.crop);
        ASSERT_FALSE(sizing.has_value());
        EXPECT_EQ(sizing.error().message, c.message);
    }
}

TEST(CaptureSizingTest, ACropHalfOutsideKeepsOnlyThePartInside) {
    // The crop spans x 300 to 500 and y 250 to 350. Cut to the 400 x 300 item it keeps 100 x 50
    // points, or 200 x 100 pixels at scale 2.
    auto sizing = CaptureSizing::screenshot(400, 300, 2, CanvasRect{300, 250, 200, 100});
    ASSERT_TRUE(sizing.has_value());
    EXPECT_EQ(sizing->region, (CanvasRect{300, 250, 100, 50}));
    EXPECT_EQ(sizing->captureWidth, 800) << "the whole item is captured, then cut";
    EXPECT_EQ(sizing->pixelWidth, 200);
    EXPECT_EQ(sizing->pixelHeight, 100);

    // 800 pixels drawn for an item 400 wide make two pixels per point, so the region is doubled.
    auto pixels = CaptureSizing::cropPixels(sizing->region, 400, 800, 600);
    EXPECT_EQ(pixels, (PixelRect{600, 500, 200, 100}));
    // x runs from 10.2 to 20.2 and widens to 10 to 21, which is 11 pixels; y runs from 0.5 to 10.5
    // and widens to 0 to 11.
    EXPECT_EQ(CaptureSizing::cropPixels({10.2, 0.5, 10, 10}, 100, 100, 100), (PixelRect{10, 0, 11, 11}))
        << "fractions round outward";
}

CanvasNode boxAt(const char* title, double x, double y, double width, double height) {
    return CanvasNode::make(title, x, y, width, height, HTMLArtboardContent{"<p></p>", false, ""});
}

TEST(CaptureSizingTest, AnExportLaysTheItemsOutAsOnTheCanvasWithTheTopEdgeFirst) {
    // Together the boxes span 300 x 200. A box's top in the image is 200 minus its upper edge on
    // the canvas: Low reaches 50 and lands at 150, High reaches 200 and lands at 0.
    std::vector<CanvasNode> nodes = {boxAt("Low", 0, 0, 100, 50), boxAt("High", 200, 100, 100, 100)};
    auto layout = CaptureSizing::exportLayout(nodes, {});
    ASSERT_TRUE(layout.has_value()) << "an empty selection exports every node";
    EXPECT_EQ(layout->scale, 1) << "an export never enlarges";
    EXPECT_EQ(layout->pixelWidth, 300);
    EXPECT_EQ(layout->pixelHeight, 200);
    EXPECT_TRUE(layout->fillsBackground);
    ASSERT_EQ(layout->placements.size(), 2u);
    EXPECT_EQ(layout->placements[0].target, (CanvasRect{0, 150, 100, 50})) << "the canvas's y axis points up";
    EXPECT_EQ(layout->placements[1].target, (CanvasRect{200, 0, 100, 100}));

    // The bounds come from the selected items alone, so High moves from x = 200 to the corner of a
    // smaller image.
    auto selected = CaptureSizing::exportLayout(nodes, {nodes[1].id});
    ASSERT_TRUE(selected.has_value());
    ASSERT_EQ(selected->placements.size(), 1u);
    EXPECT_EQ(selected->placements[0].item.title, "High");
    EXPECT_FALSE(selected->fillsBackground) << "a single item lies on transparency";
    EXPECT_EQ(selected->placements[0].target, (CanvasRect{0, 0, 100, 100}));
}

TEST(CaptureSizingTest, AnExportStaysWithinItsPixelLimits) {
    struct Case {
        const char* name;
        double width, height;
        int pixelWidth, pixelHeight;
    };
    // 20000 x 100 shrinks by 0.4096 to 8192 x 40.96, rounded to 41. 10000 x 10000 is 100 million
    // pixels, and the square root of 32 / 100 gives 5657 a side.
    const Case cases[] = {
        {"one pixel per point", 1200, 900, 1200, 900},
        {"the 8192-pixel side", 20000, 100, 8192, 41},
        {"about 32 million pixels", 10000, 10000, 5657, 5657},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = CaptureSizing::exportLayout({boxAt("Item", 0, 0, c.width, c.height)}, {});
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->pixelWidth, c.pixelWidth);
        EXPECT_EQ(layout->pixelHeight, c.pixelHeight);
        // Rounding up can pass the limit slightly: 5657 * 5657 = 32,001,649, hence the slack of
        // 0.1 percent.
        EXPECT_LE(static_cast<double>(layout->pixelWidth) * layout->pixelHeight, 32'000'000 * 1.001);
    }
}

TEST(CaptureSizingTest, AnExportRefusesNothingAndEndlessCanvases) {
    // A selection that matches no node must not be taken for an empty one, which would export
    // everything.
    auto nothing = CaptureSizing::exportLayout({boxAt("Item", 0, 0, 10, 10)}, {Uuid::random()});
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().message, "Nothing to export.");
    EXPECT_EQ(CaptureSizing::exportLayout({}, {}).error().message, "Nothing to export.");

    // There is an item to export this time, but its height of 0 leaves no area to draw.
    auto flat = CaptureSizing::exportLayout({boxAt("Line", 0, 0, 100, 0)}, {});
    ASSERT_FALSE(flat.has_value());
    EXPECT_EQ(flat.error().message, "Invalid canvas size.");
}

} // namespace
} // namespace morvex::test
