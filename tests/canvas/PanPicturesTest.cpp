#include "canvas/PanPictures.h"

#include "platform/ManualMainQueue.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/fixed.h>
#include <gtkmm/window.h>
#include <vector>

namespace morvex::test {
namespace {

constexpr int kHostSide = 200;

// A flat colour, changed at will, as a live view's page changes.
class Swatch : public Gtk::DrawingArea {
  public:
    Swatch() {
        set_content_width(40);
        set_content_height(30);
        set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cairo, int, int) {
            cairo->set_source_rgb(red, 0, 1 - red);
            cairo->paint();
        });
    }
    double red = 1;
};

// The host's child drawn as `PanPictures` draws it, in the host's pixels, RGBA.
class PicturedHost {
  public:
    PicturedHost() {
        m_window.set_decorated(false);
        m_window.set_default_size(kHostSide, kHostSide);
        m_host.put(swatch, 10, 10);
        m_window.set_child(m_host);
        m_window.present();
    }
    ~PicturedHost() { m_window.destroy(); }

    bool shown() {
        return runMainLoopUntil([&] { return swatch.get_mapped() && swatch.get_width() == 40; }) &&
               waitForPaint(GTK_WIDGET(m_host.gobj()));
    }
    bool moveSwatchTo(double x) {
        m_host.move(swatch, x, 10);
        return runMainLoopUntil([&] {
                   graphene_point_t origin = GRAPHENE_POINT_INIT(0.f, 0.f), placed;
                   return gtk_widget_compute_point(GTK_WIDGET(swatch.gobj()), GTK_WIDGET(m_host.gobj()),
                                                   &origin, &placed) &&
                          placed.x == static_cast<float>(x);
               }) &&
               waitForPaint(GTK_WIDGET(m_host.gobj()));
    }
    bool repaintSwatch(double red) {
        swatch.red = red;
        swatch.queue_draw();
        return waitForPaint(GTK_WIDGET(m_host.gobj()));
    }

    // Pixel (x, y) of the swatch drawn by `pictures`, as 0xRRGGBBAA.
    std::uint32_t drawnPixel(PanPictures& pictures, int x, int y) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        pictures.draw(GTK_WIDGET(m_host.gobj()), GTK_WIDGET(swatch.gobj()), snapshot);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (!node) return 0;
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(m_window.gobj()));
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0.f, 0.f, kHostSide, kHostSide);
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kHostSide) * kHostSide * 4);
        // Cairo's order: B, G, R, A in memory.
        gdk_texture_download(texture, pixels.data(), kHostSide * 4);
        g_object_unref(texture);
        const std::uint8_t* at = &pixels[(static_cast<std::size_t>(y) * kHostSide + x) * 4];
        return std::uint32_t(at[2]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[0]) << 8 | at[3];
    }

    Swatch swatch;

  private:
    Gtk::Window m_window;
    Gtk::Fixed m_host;
};

constexpr std::uint32_t kRed = 0xff0000ff, kBlue = 0x0000ffff, kNothing = 0;

CanvasCamera movedBy(CanvasCamera camera, double dx) {
    camera.translation.x += dx;
    return camera;
}

// A pan draws the view from its picture, where the view is now, until the
// camera stands still; then the view is drawn live again, as it is by then.
TEST(PanPicturesTest, StandsInForAViewWhileTheCameraPansAndGoesLiveOnceItSettles) {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    PicturedHost host;
    ASSERT_TRUE(host.shown());
    ManualMainQueue queue;
    int settled = 0;
    PanPictures pictures(queue, [&] { ++settled; });
    CanvasCamera camera;

    pictures.cameraDrawn(camera);
    EXPECT_FALSE(pictures.panning()) << "the first frame is no pan";
    EXPECT_EQ(host.drawnPixel(pictures, 20, 20), kRed);
    EXPECT_EQ(pictures.pictureCount(), 0u);

    // A wheel step: the view moves with the camera, by whole pixels.
    ASSERT_TRUE(host.moveSwatchTo(34));
    camera = movedBy(camera, 24);
    pictures.cameraDrawn(camera);
    ASSERT_TRUE(pictures.panning());
    EXPECT_EQ(host.drawnPixel(pictures, 40, 20), kRed);
    EXPECT_EQ(host.drawnPixel(pictures, 20, 20), kNothing) << "the picture moved with the view";
    EXPECT_EQ(pictures.pictureCount(), 1u);

    // The page changes while the camera goes on: the picture stands in for it.
    ASSERT_TRUE(host.repaintSwatch(0));
    ASSERT_TRUE(host.moveSwatchTo(58));
    camera = movedBy(camera, 24);
    pictures.cameraDrawn(camera);
    queue.advance(PanPictures::kSettle / 2);
    EXPECT_TRUE(pictures.panning()) << "each step starts the wait again";
    EXPECT_EQ(host.drawnPixel(pictures, 60, 20), kRed);
    EXPECT_EQ(host.drawnPixel(pictures, 40, 20), kNothing);
    EXPECT_EQ(settled, 0);

    queue.advance(PanPictures::kSettle);
    EXPECT_EQ(settled, 1);
    EXPECT_FALSE(pictures.panning());
    EXPECT_EQ(pictures.pictureCount(), 0u) << "no picture is kept at rest";
    EXPECT_EQ(host.drawnPixel(pictures, 60, 20), kBlue) << "live again";

    // A zoom is no pan: a picture would show the view at the old scale.
    camera = movedBy(camera, 24);
    pictures.cameraDrawn(camera);
    EXPECT_EQ(host.drawnPixel(pictures, 60, 20), kBlue);
    ASSERT_TRUE(pictures.panning());
    camera.scale *= 2;
    pictures.cameraDrawn(camera);
    EXPECT_FALSE(pictures.panning());
    EXPECT_EQ(pictures.pictureCount(), 0u);
}

// A view that leaves the canvas takes its picture with it: another widget
// may come to the same address.
TEST(PanPicturesTest, ForgetsTheViewThatLeaves) {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    PicturedHost host;
    ASSERT_TRUE(host.shown());
    ManualMainQueue queue;
    PanPictures pictures(queue, nullptr);
    CanvasCamera camera;
    pictures.cameraDrawn(camera);
    pictures.cameraDrawn(movedBy(camera, 24));
    EXPECT_EQ(host.drawnPixel(pictures, 20, 20), kRed);
    ASSERT_EQ(pictures.pictureCount(), 1u);
    pictures.forget(GTK_WIDGET(host.swatch.gobj()));
    EXPECT_EQ(pictures.pictureCount(), 0u);
    ASSERT_TRUE(host.repaintSwatch(0));
    EXPECT_EQ(host.drawnPixel(pictures, 20, 20), kBlue) << "a new picture of what shows now";
}

} // namespace
} // namespace morvex::test
