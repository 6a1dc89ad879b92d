/*
 * Checks how many pixels a thumbnail may take, worked out from its rectangle on screen, the
 * backing scale, the zoom and memory pressure. The tables go through components, HTML frames and
 * loose layers, and the canvas background, each with its own floors and caps. Two further rules
 * build on those limits: the floor that many visible components share when zoomed out, and whether
 * an HTML still is too coarse for its present size and needs a new capture.
 */
#include "canvas/ThumbnailPixelLimits.h"

#include "tests/canvas/CanvasCoreFixture.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

const CanvasRect kViewport{0, 0, 1000, 800};
// Starts at x 2000, well past the viewport's right edge at 1000, so no part of it is visible.
const CanvasRect kOffScreen{2000, 0, 300, 200};

ThumbnailPixelLimits limitsAt(double scale, bool pressure = false, double backing = 2) {
    // The order is viewport, backing scale, zoom, pressure; the zoomed-out floor keeps its
    // default, which the 960 cases below rely on.
    return {kViewport, backing, scale, pressure};
}

TEST(ThumbnailPixelLimitsTest, ComponentLimits) {
    CanvasNode story = storyNode("s", 0, 0, 1000, 600);
    struct Case {
        const char* name;
        ThumbnailPixelLimits limits;
        CanvasRect screen;
        double component;
        double thumbnail;
    };
    // At zoom 0.1 the size wanted is the screen's longer side × backing 2 × 1.25: 300 gives 750,
    // 1000 gives 2500. From zoom 0.5 up the 1.25 falls away: 500 × 2 = 1000, raised to 1200.
    // Pressure lowers only the thumbnail's limit, not the component's.
    const Case cases[] = {
        {"zoom 0.1, 300 × 200 on screen: 750 raised to 960", limitsAt(0.1), {0, 0, 300, 200}, 1920, 960},
        {"zoom 0.1, 1000 × 800 on screen: 2500 lowered to 1920",
         limitsAt(0.1),
         {0, 0, 1000, 800},
         1920,
         1920},
        {"zoom 0.5: 1000 pixels raised to 1200", limitsAt(0.5), {0, 0, 500, 326}, 1200, 1200},
        {"zoom 2: 4000 pixels capped at 3200", limitsAt(2), {0, 0, 2000, 1226}, 3200, 3200},
        {"zoom 1 without a window counts 2 pixels a point", limitsAt(1), {0, 0, 1000, 626}, 2000, 2000},
        {"zoom 1 on a 1x screen", limitsAt(1, false, 1), {0, 0, 1000, 626}, 1200, 1200},
        {"off screen", limitsAt(1), kOffScreen, 1920, 640},
        {"under pressure", limitsAt(1, true), {0, 0, 1000, 626}, 2000, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.limits.componentPixelLimit(story, c.screen), c.component);
        EXPECT_EQ(c.limits.componentThumbnailPixelLimit(story, c.screen), c.thumbnail);
    }
}

TEST(ThumbnailPixelLimitsTest, ManyComponentsOnScreenZoomedOutShareHalfTheBudget) {
    constexpr std::size_t kBudget = 256u << 20;
    struct Case {
        const char* name;
        std::size_t visible;
        double floor;
    };
    // Half the budget is 134,217,728 bytes. Shared by 350 square pictures at four bytes a pixel,
    // that is about 95,870 pixels each, a side of 309 once rounded down. Few components would get
    // more than 960 and are held there, a hundred thousand would get about 18 and are raised to
    // 96, and none at all must not divide by zero.
    const Case cases[] = {
        {"none on screen", 0, 960},
        {"a few keep the roomy floor", 10, 960},
        {"350 share 128 MiB: 309 pixels each", 350, 309},
        {"a hundred thousand stay legible", 100000, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThumbnailPixelLimits::zoomedOutFloorFor(c.visible, kBudget), c.floor);
    }
    CanvasNode story = storyNode("s", 0, 0, 1000, 600);
    ThumbnailPixelLimits crowded = limitsAt(0.1);
    crowded.zoomedOutFloor = 309;
    EXPECT_EQ(crowded.componentThumbnailPixelLimit(story, {0, 0, 100, 60}), 309) << "250 raised to the floor";
    EXPECT_EQ(crowded.componentThumbnailPixelLimit(story, {0, 0, 300, 200}), 750) << "the screen's size";
    EXPECT_EQ(crowded.componentThumbnailPixelLimit(story, kOffScreen), 640);
}

TEST(ThumbnailPixelLimitsTest, HTMLLimits) {
    CanvasNode frame = htmlNode("h");
    CanvasNode layer = textLayer("t");
    struct Case {
        const char* name;
        const CanvasNode& item;
        bool pressure;
        CanvasRect screen;
        double limit;
    };
    // The wanted size is again the longer side × 2 × 1.25, but a frame's height counts without its
    // 26 of title strip while a layer's counts in full: 400 × 2.5 = 1000. A width of 0.1 would
    // give 0.25, so the result never drops below 1 here.
    const Case cases[] = {
        {"off screen", frame, false, kOffScreen, 768},
        {"off screen under pressure", frame, true, kOffScreen, 320},
        {"600 × 426 with its title: 1500", frame, false, {0, 0, 600, 426}, 1500},
        {"the same under pressure", frame, true, {0, 0, 600, 426}, 640},
        {"2000 wide: 5000 lowered to 2560", frame, false, {0, 0, 2000, 426}, 2560},
        {"a loose layer counts its whole height", layer, false, {0, 0, 100, 400}, 1000},
        {"a title strip alone still gets a pixel", frame, false, {0, 0, 0.1, 26}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limitsAt(1, c.pressure).htmlThumbnailPixelLimit(c.item, c.screen), c.limit);
    }
}

TEST(ThumbnailPixelLimitsTest, HTMLRecapture) {
    CanvasNode frame = htmlNode("h");
    CanvasNode story = storyNode("s");
    // 500 × 526 on screen wants 1250 pixels: 1000 of them is exactly four fifths.
    const CanvasRect wantsFourFifthsOfThousand{0, 0, 500, 526};
    // 501 × 2.5 = 1252.5, and four fifths of that is 1002: just over the 1000 captured, so one
    // more point each way tips the answer.
    const CanvasRect wantsMore{0, 0, 501, 527};
    auto still = [](bool image, bool failed, double captured, int shown) {
        auto made = std::make_shared<FakeStillView>();
        if (image) made->image = std::make_shared<FakeImage>();
        made->failed = failed;
        made->capturedPixelLimit = captured;
        made->imagePixels = shown;
        return made;
    };
    struct Case {
        const char* name;
        const CanvasNode& item;
        std::shared_ptr<FakeStillView> still;
        CanvasRect screen;
        bool needed;
    };
    // The larger of the capture limit and the image's own pixels is what counts: 1000 with 640
    // shown still falls short of 1002, while 640 with 1100 shown is enough. A missing image asks
    // for a capture even off screen, unless the last one failed.
    const Case cases[] = {
        {"not an HTML frame", story, still(false, false, 0, 0), wantsMore, false},
        {"no still", frame, nullptr, wantsMore, false},
        {"a failed capture is not retried", frame, still(false, true, 0, 0), wantsMore, false},
        {"no image yet", frame, still(false, false, 0, 0), kOffScreen, true},
        {"no capture limit known", frame, still(true, false, 0, 10), wantsMore, false},
        {"off screen with an image", frame, still(true, false, 100, 100), kOffScreen, false},
        {"exactly four fifths", frame, still(true, false, 1000, 640), wantsFourFifthsOfThousand, false},
        {"more than four fifths", frame, still(true, false, 1000, 640), wantsMore, true},
        {"the image itself may be larger than its capture limit", frame, still(true, false, 640, 1100),
         wantsMore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limitsAt(1).needsHTMLThumbnail(c.item, c.screen, c.still.get()), c.needed);
    }
}

TEST(ThumbnailPixelLimitsTest, BackgroundLimits) {
    EXPECT_EQ(limitsAt(1).backgroundThumbnailPixelLimit(std::nullopt, {}), 640) << "not on the page";
    // A component would get 2000 pixels here, but as a background it stops at 1280; the HTML frame
    // below keeps the 1500 it has elsewhere.
    EXPECT_EQ(limitsAt(1).backgroundThumbnailPixelLimit(storyNode("s", 0, 0, 1000, 600), {0, 0, 1000, 626}),
              1280);
    EXPECT_EQ(limitsAt(1).backgroundThumbnailPixelLimit(storyNode("s"), kOffScreen), 640);
    EXPECT_EQ(limitsAt(1).backgroundThumbnailPixelLimit(htmlNode("h"), {0, 0, 600, 426}), 1500);
}

} // namespace
} // namespace morvex::test
