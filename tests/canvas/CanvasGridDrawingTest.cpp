#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/GridTexture.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/preview/ScreenCapture.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"
#include "tests/support/ui/WebViewWindow.h"

#include <cmath>
#include <gtest/gtest.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>
#include <iostream>
#include <map>

namespace morvex::test {
namespace {

// The empty canvas on the screen, as the renderer GTK chose draws it (GL
// unless GSK_RENDERER says otherwise), must be one even grey between the
// dots. Software GL once drew a staircase of bands one level apart, each
// as large as the tiles it rasterizes in; no two renderers may differ so.
TEST(CanvasGridDrawingTest, EmptyCanvasIsOneEvenGreyBetweenTheDots) {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    CanvasWindow window(1200, 800);
    ASSERT_TRUE(window.waitUntilShown());
    CanvasViewCore& core = window.canvas().core();
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.window().gobj()));
    std::cout << "renderer: " << G_OBJECT_TYPE_NAME(renderer) << "\n";

    struct View {
        const char* name;
        CanvasCamera camera;
    };
    const View views[] = {
        {"first", core.camera()},
        {"panned", {1, {137.3, -11.6}}},
        {"zoomed-in", {2.7, {-40, 12}}},
        {"zoomed-out", {0.3, {5.5, 3.25}}},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        core.setCamera(view.camera);
        ASSERT_TRUE(window.waitForFrame());
        ASSERT_TRUE(window.waitForFrame());
        auto png = captureOnScreen(window.canvas());
        saveArtifact(std::string("CanvasGrid-") + view.name + ".png", png);
        auto image = PngImage::decode(png);
        ASSERT_TRUE(image);
        // Dots are at least 12 points apart and under 3 pixels across, so every
        // 16-pixel square shows background; its darkest pixel is that background.
        std::map<int, int> backgrounds;
        constexpr int block = 16;
        for (int top = 0; top + block <= image->height(); top += block)
            for (int left = 0; left + block <= image->width(); left += block) {
                int darkest = 255;
                for (int y = top; y < top + block; ++y)
                    for (int x = left; x < left + block; ++x)
                        darkest = std::min(darkest, image->pixel(x, y).r);
                ++backgrounds[darkest];
            }
        std::string found;
        for (auto [grey, blocks] : backgrounds)
            found += std::to_string(grey) + " in " + std::to_string(blocks) + " squares; ";
        EXPECT_EQ(backgrounds.size(), 1u) << "uneven background: " << found;
        EXPECT_EQ(backgrounds.begin()->first, int{kGridBackgroundGrey}) << found;
    }
}

// The grid is drawn as the tile repeated from where the layer places it, to
// the pixel, wherever the camera stands: a dot drawn a row off, or a strip of
// dots missing, shows as pixels the tile does not have there.
TEST(CanvasGridDrawingTest, TheDrawnGridIsTheTileRepeatedFromItsPlace) {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    CanvasWindow window(1000, 700);
    ASSERT_TRUE(window.waitUntilShown());
    CanvasViewCore& core = window.canvas().core();
    const CanvasCamera cameras[] = {
        {1, {0, 0}}, {1, {137.3, -11.6}}, {0.3, {-5.5, 3.25}}, {2.7, {-40, 12.4}}};
    for (const CanvasCamera& camera : cameras) {
        SCOPED_TRACE(testing::Message() << "zoom " << camera.scale << " at " << camera.translation.x << ","
                                        << camera.translation.y);
        core.setCamera(camera);
        ASSERT_TRUE(window.waitForFrame());
        ASSERT_TRUE(window.waitForFrame());
        auto image = PngImage::decode(captureOnScreen(window.canvas()));
        ASSERT_TRUE(image);
        const CanvasGridLayer& grid = core.grid();
        ASSERT_TRUE(grid.tileImage());
        const GridTexture& tile = *grid.tileImage();
        double scale = grid.backingScale();
        int size = tile.pixelSize;
        int left = static_cast<int>(std::lround(grid.position().x * scale));
        int top = static_cast<int>(std::lround((window.canvas().get_height() - grid.position().y) * scale)) -
                  grid.rows() * size;
        int wrong = 0;
        std::string first;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                int u = ((x - left) % size + size) % size, v = ((y - top) % size + size) % size;
                int grey = tile.rgba[(static_cast<std::size_t>(v) * size + u) * 4];
                if (colourNear(image->pixel(x, y), grey, grey, grey)) continue;
                if (wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + " is " +
                            std::to_string(image->pixel(x, y).r) + ", the tile has " + std::to_string(grey);
            }
        EXPECT_EQ(wrong, 0) << "first at " << first;
    }
}

} // namespace
} // namespace morvex::test
