/*
 * Tests the still pictures the canvas shows in place of live views. The first tests use a still
 * alone and check the scaled bitmap it stores. The fixture's tests put stills on a real canvas in
 * a shown window and read pixels from the screen, or record the drawing into a GSK node tree and
 * walk it to see what is drawn, in which order and from which texture. Others send pointer presses
 * and change the window focus. Frames have y up while captured pixels count from the top, so
 * heights are flipped in between.
 */
#include "canvas/CanvasThumbnailView.h"

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/GridTexture.h"
#include "canvas/StillImageNode.h"
#include "canvas/ThumbnailLayout.h"
#include "preview/TextureImage.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/preview/ScreenCapture.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PixelStill.h"
#include "tests/support/ui/PngImage.h"
#include "tests/support/ui/WebViewWindow.h"

#include <chrono>
#include <cmath>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>
#include <optional>
#include <vector>

namespace morvex::test {
namespace {

// A picture of one colour, as the canvas gets them from live views.
std::shared_ptr<const StillImage> solidImage(int width, int height, std::uint8_t r, std::uint8_t g,
                                             std::uint8_t b) {
    // Four bytes a pixel, rows without padding: 640 × 400 takes 1,024,000 bytes. Alpha is set to
    // 255 throughout, so the colour reads back the same whether or not it is premultiplied.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t offset = 0; offset < pixels.size(); offset += 4) {
        pixels[offset] = r;
        pixels[offset + 1] = g;
        pixels[offset + 2] = b;
        pixels[offset + 3] = 255;
    }
    return test::stillFromPixels(width, height, pixels);
}

int pixelWidthOf(const std::shared_ptr<const StillImage>& image) {
    return gdk_texture_get_width(TextureImage::textureOf(image));
}
int pixelHeightOf(const std::shared_ptr<const StillImage>& image) {
    return gdk_texture_get_height(TextureImage::textureOf(image));
}

TEST(CanvasThumbnailViewImageTest, KeepsAPrivateBitmapWithinThePixelLimit) {
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
        std::size_t bytes;
    };
    // A new still has a limit of 640 pixels on the longer side. 4000 × 2000 shrinks by 0.16 to 640
    // × 320, and at 4 bytes a pixel that is 819,200 bytes. 5000 × 1 shrinks by 0.128, which would
    // leave no height, so one row is kept. 300 × 200 fits and keeps its size.
    const Case cases[] = {
        {4000, 2000, 640, 320, 819'200},
        {300, 200, 300, 200, 240'000},
        {5000, 1, 640, 1, 2'560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CanvasThumbnailView still;
        ASSERT_TRUE(still.showsPlaceholder());
        auto image = solidImage(c.width, c.height, 200, 40, 40);
        still.setImage(image);
        auto stored = still.storedImage();
        ASSERT_TRUE(stored);
        EXPECT_NE(stored, image) << "a copy, also when the image fits";
        EXPECT_EQ(pixelWidthOf(stored), c.expectedWidth);
        EXPECT_EQ(pixelHeightOf(stored), c.expectedHeight);
        EXPECT_EQ(still.imageMaximumPixelDimension(), std::max(c.expectedWidth, c.expectedHeight));
        EXPECT_EQ(still.pixelBytes(), c.bytes);
        EXPECT_FALSE(still.showsPlaceholder());
    }
}

TEST(CanvasThumbnailViewImageTest, SameImageIsDrawnOnceAndClearingShowsThePlaceholder) {
    CanvasThumbnailView still;
    int changes = 0;
    still.onDisplayChange = [&](const CanvasRect&) { ++changes; };
    still.setImage(nullptr);
    EXPECT_EQ(changes, 0) << "no image on a still without one changes nothing";

    auto image = solidImage(800, 600, 10, 200, 10);
    still.setImage(image);
    auto first = still.storedImage();
    EXPECT_EQ(changes, 1);
    // Both the source image and the still's own copy count as already shown, so neither call draws
    // or reports a change.
    still.setImage(image);
    still.setImage(first);
    EXPECT_EQ(still.storedImage(), first) << "neither the image nor its copy is drawn again";
    EXPECT_EQ(changes, 1);

    still.setImage(nullptr);
    EXPECT_FALSE(still.storedImage());
    EXPECT_EQ(still.pixelBytes(), 0u);
    EXPECT_EQ(still.imageMaximumPixelDimension(), 0);
    EXPECT_TRUE(still.showsPlaceholder());
    still.setImage(image);
    ASSERT_TRUE(still.storedImage());
    // `first` is still held here, so its address cannot be reused and the comparison proves a new
    // bitmap. 800 × 600 shrinks by 0.8, to 640 × 480.
    EXPECT_NE(still.storedImage(), first) << "cleared, then set again: drawn anew";
    EXPECT_EQ(still.imageMaximumPixelDimension(), 640);
}

TEST(CanvasThumbnailViewImageTest, LoweringTheLimitRedrawsAndRaisingItKeepsTheImage) {
    CanvasThumbnailView still;
    still.setImage(solidImage(640, 400, 10, 10, 200));
    still.capturedPixelLimit = 640;

    // 640 × 400 halves to 320 × 200, so 320 × 4 bytes × 200 rows = 256,000 bytes.
    // `capturedPixelLimit` has to come down with it.
    still.limitPixelDimension(320);
    EXPECT_EQ(still.maximumPixelDimension(), 320);
    EXPECT_EQ(still.imageMaximumPixelDimension(), 320);
    EXPECT_EQ(pixelHeightOf(still.storedImage()), 200);
    EXPECT_EQ(still.pixelBytes(), 320u * 4 * 200);
    EXPECT_LE(still.capturedPixelLimit, 320);

    auto shrunk = still.storedImage();
    // The stored bitmap has only 320 pixels to give, so a higher limit changes what an image set
    // later may use, not this one.
    still.limitPixelDimension(1280);
    EXPECT_EQ(still.maximumPixelDimension(), 1280);
    EXPECT_EQ(still.storedImage(), shrunk) << "raising never enlarges what is shown";
    EXPECT_EQ(still.imageMaximumPixelDimension(), 320);

    // An unusable limit leaves everything as it was.
    still.limitPixelDimension(0);
    // Zero and NaN go through different setters, and neither may replace the limit of 1280.
    still.setMaximumPixelDimension(NAN);
    EXPECT_EQ(still.maximumPixelDimension(), 1280);
    EXPECT_EQ(still.storedImage(), shrunk);
}

// Stills on a real canvas in a shown window, checked on the screen itself.
class CanvasThumbnailViewTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so tests can use `canvas()` without
    // checking.
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        m_window = std::make_unique<CanvasWindow>();
        ASSERT_TRUE(m_window->waitUntilShown()) << "the canvas window was never shown";
    }
    void TearDown() override {
        // The surface took the stills by reference, so they are removed while both it and they
        // exist. A still that a test removed itself is removed a second time here, and with no
        // stills the loop never touches a window that was not made.
        for (auto& still : m_stills)
            canvas().surface().removeSubview(*still);
        m_window.reset();
    }

    CanvasView& canvas() { return m_window->canvas(); }

    // A still the canvas made, at `frame` (view coordinates, y up), on top of the others.
    CanvasThumbnailView& addStill(const CanvasRect& frame, std::shared_ptr<const StillImage> image) {
        auto made = canvas().surface().makeStillView(
            CanvasNode::make("Card", 0, 0, frame.width, frame.height, WebPageContent{"https://example.com"}));
        auto still = std::dynamic_pointer_cast<CanvasThumbnailView>(made);
        EXPECT_TRUE(still) << "the canvas makes thumbnail views";
        still->setTitle("Card");
        still->setIconSymbols("viewfinder", std::nullopt);
        still->setFrame(frame);
        still->setImage(std::move(image));
        CanvasSurface& surface = canvas().surface();
        // Placed just below the floating comments, so a new still lies over the earlier ones but
        // under the comments.
        surface.insertSubview(*still, surface.floatingComments());
        // Shares ownership, so the reference handed out stays valid until the fixture goes.
        m_stills.push_back(still);
        return *still;
    }

    std::optional<PngImage> screen(const char* artifact) {
        // Two frames have to pass before the capture, so that a change made just before is on
        // screen; if either does not come there is no image.
        if (!m_window->waitForFrame() || !m_window->waitForFrame()) return std::nullopt;
        auto png = captureOnScreen(canvas());
        // Saved before decoding, so the file is there to look at even when decoding fails.
        saveArtifact(artifact, png);
        return PngImage::decode(png);
    }

    // A point of a still's image area in the widget's coordinates (y down).
    static std::pair<int, int> imagePoint(const CanvasThumbnailView& still, double height) {
        // For the frame {100, 300, 320, 226} the middle is x 260; the top edge lies at height −
        // 526, and 26 for the title strip plus half of the 200 left gives y = height − 400.
        const CanvasRect& frame = still.frame();
        return {static_cast<int>(frame.x + frame.width / 2),
                static_cast<int>(height - frame.y - frame.height + ThumbnailLayout::kTitleBarHeight +
                                 (frame.height - ThumbnailLayout::kTitleBarHeight) / 2)};
    }

    std::unique_ptr<CanvasWindow> m_window;
    std::vector<std::shared_ptr<CanvasThumbnailView>> m_stills;
};

// Red spans x 100 to 420 and blue 300 to 620. With `redX` at 260, minus 60 samples red alone at
// 200, plus 100 samples the overlap at 360, and plus 150 samples 410, which shows the background
// once blue is gone and red has moved.
TEST_F(CanvasThumbnailViewTest, DrawsStillsInStackingOrderAndSkipsHiddenOnes) {
    double height = canvas().get_height();
    auto& red = addStill({100, 300, 320, 226}, solidImage(640, 400, 220, 30, 30));
    // Overlaps the red one's right half, above it.
    auto& blue = addStill({300, 300, 320, 226}, solidImage(640, 400, 30, 30, 220));
    auto& hidden = addStill({700, 300, 320, 226}, solidImage(640, 400, 30, 220, 30));
    hidden.setHidden(true);
    auto& placeholder = addStill({100, 20, 320, 226}, nullptr);
    placeholder.setSelected(true);
    EXPECT_TRUE(canvas().surface().containsSubview(red));

    auto image = screen("CanvasThumbnailView-stills.png");
    ASSERT_TRUE(image);
    auto [redX, redY] = imagePoint(red, height);
    EXPECT_TRUE(colourNear(image->pixel(redX - 60, redY), 220, 30, 30, 6)) << "the red still's image";
    EXPECT_TRUE(colourNear(image->pixel(redX + 100, redY), 30, 30, 220, 6)) << "the blue still lies on top";
    auto [hiddenX, hiddenY] = imagePoint(hidden, height);
    EXPECT_TRUE(colourNear(image->pixel(hiddenX, hiddenY), 41, 41, 41, 16)) << "a hidden still is not drawn";
    // The title strip is not part of the image, and shows the title.
    int stripTop = static_cast<int>(height - 300 - 226);
    EXPECT_FALSE(colourNear(image->pixel(redX - 60, stripTop + 13), 220, 30, 30, 40));
    // The scan starts 23 points in, to the right of the icon, and one pixel with red above 150 is
    // enough, so it does not depend on the exact shape of the letters.
    bool titleDrawn = false;
    for (int y = stripTop; y < stripTop + 20; ++y)
        for (int x = 100 + 23; x < 100 + 80; ++x)
            titleDrawn = titleDrawn || image->pixel(x, y).r > 150;
    EXPECT_TRUE(titleDrawn) << "light title text in the strip";
    // Without an image: the plate, and the selection ring at its edge.
    auto [plateX, plateY] = imagePoint(placeholder, height);
    // The image area is 200 points tall, so 60 below its middle is still on the plate but away
    // from the centre.
    EXPECT_TRUE(colourNear(image->pixel(plateX, plateY + 60), 56, 56, 56, 6)) << "the image plate";
    EXPECT_TRUE(colourNear(image->pixel(101, plateY), 53, 132, 228, 16)) << "the selection ring";

    // Showing it again, and moving a still, draws it where it now is.
    hidden.setHidden(false);
    // Moves red up by 260 points, from y 300 to 560, which clears the old place entirely since the
    // still is 226 tall.
    red.setFrame({100, 560, 320, 226});
    image = screen("CanvasThumbnailView-moved.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(colourNear(image->pixel(hiddenX, hiddenY), 30, 220, 30, 6)) << "shown again";
    auto [movedX, movedY] = imagePoint(red, height);
    EXPECT_TRUE(colourNear(image->pixel(movedX, movedY), 220, 30, 30, 6)) << "drawn at its new place";
    EXPECT_TRUE(colourNear(image->pixel(redX - 60, redY), 41, 41, 41, 16)) << "and gone from the old one";

    // Removed: no longer drawn, no longer a child.
    canvas().surface().removeSubview(blue);
    EXPECT_FALSE(canvas().surface().containsSubview(blue));
    image = screen("CanvasThumbnailView-removed.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(colourNear(image->pixel(redX + 150, redY), 41, 41, 41, 16));
}

// The drawing nodes of a tree, depth first: kinds, and for textures their height.
struct DrawnNode {
    GskRenderNodeType kind;
    // Stays 0 for nodes that are not textures.
    int textureHeight = 0;
};
void collectDrawnNodes(GskRenderNode* node, std::vector<DrawnNode>& drawn) {
    // Wrappers are walked through and other nodes recorded as leaves. Container children are drawn
    // in order, so an index in `drawn` is a place in the drawing order. A wrapper kind not handled
    // here would be recorded as a single node and hide its contents from the test.
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            collectDrawnNodes(gsk_container_node_get_child(node, i), drawn);
        return;
    case GSK_TRANSFORM_NODE:
        return collectDrawnNodes(gsk_transform_node_get_child(node), drawn);
    case GSK_CLIP_NODE:
        return collectDrawnNodes(gsk_clip_node_get_child(node), drawn);
    case GSK_ROUNDED_CLIP_NODE:
        return collectDrawnNodes(gsk_rounded_clip_node_get_child(node), drawn);
    case GSK_DEBUG_NODE:
        return collectDrawnNodes(gsk_debug_node_get_child(node), drawn);
    case GSK_TEXTURE_NODE:
        drawn.push_back({GSK_TEXTURE_NODE, gdk_texture_get_height(gsk_texture_node_get_texture(node))});
        return;
    default:
        drawn.push_back({gsk_render_node_get_node_type(node)});
        return;
    }
}

// Stills drawn a layer at a time look as when drawn one after another: where
// one's picture lies over the title strip of one below it, the title stays
// hidden; stills apart from each other have all their pictures drawn before
// any text.
TEST_F(CanvasThumbnailViewTest, StillsApartAreDrawnALayerAtATimeAndOverlapsKeepTheirOrder) {
    double height = canvas().get_height();
    auto& below = addStill({100, 300, 320, 226}, solidImage(640, 400, 220, 30, 30));
    // Its picture covers the title strip of the one below, from 500 to 526.
    addStill({60, 420, 400, 150}, solidImage(640, 240, 30, 30, 220));
    // Three stills 40 points apart, x 560 to 1120 and y 60 to 180, touch neither each other nor
    // the first two.
    for (double x : {560.0, 760.0, 960.0})
        addStill({x, 60, 160, 120}, solidImage(320, 200, 30, 220, 30));
    ASSERT_EQ(below.title(), "Card");

    auto image = screen("CanvasThumbnailView-layers.png");
    ASSERT_TRUE(image);
    int stripTop = static_cast<int>(height - 300 - 226);
    // Counts the pixels that are not the covering blue over 26 rows of 200 columns, which lie
    // within its x range of 60 to 460.
    int titlePixels = 0;
    for (int y = stripTop; y < stripTop + 26; ++y)
        for (int x = 100; x < 300; ++x)
            titlePixels += colourNear(image->pixel(x, y), 30, 30, 220, 6) ? 0 : 1;
    EXPECT_EQ(titlePixels, 0) << "the covered title strip shows only the picture above it";

    // Records what the widget draws without going through the screen. The recording holds what it
    // needs, so the paintable can be dropped at once; the node belongs to the test and is released
    // after the walk.
    auto paintable = gtk_widget_paintable_new(GTK_WIDGET(canvas().gobj()));
    auto snapshot = Gtk::Snapshot::create();
    gdk_paintable_snapshot(paintable, snapshot->gobj(), canvas().get_width(), height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj());
    ASSERT_TRUE(node);
    std::vector<DrawnNode> drawn;
    collectDrawnNodes(node, drawn);
    gsk_render_node_unref(node);
    // Pictures are the textures taller than a title icon or a grid strip.
    std::vector<std::size_t> pictures, texts;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (drawn[at].kind == GSK_TEXTURE_NODE && drawn[at].textureHeight >= 32) pictures.push_back(at);
        if (drawn[at].kind == GSK_TEXT_NODE) texts.push_back(at);
    }
    ASSERT_EQ(pictures.size(), 5u);
    ASSERT_GE(texts.size(), 5u) << "a title each";
    // Together these ask for one order: the lowest picture, its title, the other four pictures,
    // then their texts. Drawing still by still would put a text between the later pictures and
    // fail the second check.
    EXPECT_LT(texts[0], pictures[1]) << "the covered title comes before the picture over it";
    EXPECT_GT(texts[1], pictures[4]) << "the other stills' texts all come after their pictures";
}

// What the canvas hands the renderer, drawn as GTK's cairo renderer draws
// it, as PNG bytes: the application chooses that renderer where the only GL
// is software, as it may not be where the tests run.
std::vector<std::uint8_t> pngDrawnByCairo(Gtk::Widget& widget) {
    int width = widget.get_width(), height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    g_object_unref(paintable);
    // Frees the snapshot too. It gives null when nothing was drawn, and the surface then stays
    // transparent.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    if (node) gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    if (node) gsk_render_node_unref(node);
    std::vector<std::uint8_t> png;
    // Cairo hands over the PNG in pieces, so the callback appends; `closure` is the `png` vector,
    // which outlives the call.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// The background is left out under the stills' pictures, which cover it:
// wherever stills stand, on fractional points, overlapping, past the edge
// too short for a picture or showing the plate alone, every pixel outside them shows the grid, none
// the window behind the canvas.
TEST_F(CanvasThumbnailViewTest, TheBackgroundMeetsEveryStillWithoutAGap) {
    // Fractions put edges inside pixels; the second frame overlaps the first, the third hangs over
    // the left edge, the fourth is 20 points tall against a title strip of 26, and the fifth,
    // picked out below by its width of 150, gets no image.
    const CanvasRect frames[] = {{100.4, 300.6, 320.3, 226.7},
                                 {300.7, 350.2, 120.5, 90.45},
                                 {-60.3, 20.8, 200, 150},
                                 {700.5, 100.5, 200, 20},
                                 {700.25, 400.75, 150, 100}};
    for (const CanvasRect& frame : frames)
        addStill(frame, frame.width == 150 ? nullptr : solidImage(400, 300, 220, 30, 30));
    auto image = screen("CanvasThumbnailView-background.png");
    ASSERT_TRUE(image);
    std::vector<std::uint8_t> cairoPng = pngDrawnByCairo(canvas());
    saveArtifact("CanvasThumbnailView-background-cairo.png", cairoPng);
    auto drawnByCairo = PngImage::decode(cairoPng);
    ASSERT_TRUE(drawnByCairo);
    double height = canvas().get_height();
    // Takes points with y down. The bounds are half open, so a point on the right or bottom edge
    // counts as outside.
    auto onAStill = [&](double x, double y) {
        for (const CanvasRect& frame : frames) {
            double top = height - frame.y - frame.height;
            if (x >= frame.x && x < frame.x + frame.width && y >= top && y < top + frame.height) return true;
        }
        return false;
    };
    for (const PngImage* drawn : {&*image, &*drawnByCairo}) {
        int wrong = 0;
        std::string first;
        for (int y = 0; y < drawn->height(); ++y)
            for (int x = 0; x < drawn->width(); ++x) {
                // A pixel is judged by its middle. With a left edge at 100.4, pixel 100 has its
                // middle at 100.5 and belongs to the still, while pixel 99 must show the grid.
                if (onAStill(x + 0.5, y + 0.5)) continue;
                Rgba pixel = drawn->pixel(x, y);
                // Grid pixels are pure grey from the background's level up to 4 above the dot's.
                // Red spilling out of a still breaks the equality of the channels.
                bool grid = pixel.r == pixel.g && pixel.g == pixel.b && pixel.r >= kGridBackgroundGrey &&
                            pixel.r <= kGridDotGrey + 4;
                // `wrong` grows only for a pixel that is not grid, as the right side is skipped
                // otherwise; the first such pixel goes on to be described, later ones are just
                // counted.
                if (grid || wrong++ > 0) continue;
                first = std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(pixel.r) + "," +
                        std::to_string(pixel.g) + "," + std::to_string(pixel.b);
            }
        EXPECT_EQ(wrong, 0) << (drawn == &*image ? "on screen" : "drawn by cairo") << ", first at " << first;
    }
}

// The nodes that draw whole stills under the cairo renderer, depth first:
// each a still moved to its place, clipped to what it draws.
void collectWholeStills(GskRenderNode* node, std::vector<GskRenderNode*>& stills) {
    // A transform directly over a clip is taken as one still and not entered, so nothing inside it
    // is counted again. Other transforms, clips, containers and debug nodes are passed through,
    // and the remaining kinds are ignored.
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_TRANSFORM_NODE:
        if (gsk_render_node_get_node_type(gsk_transform_node_get_child(node)) == GSK_CLIP_NODE) {
            stills.push_back(node);
            return;
        }
        collectWholeStills(gsk_transform_node_get_child(node), stills);
        return;
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            collectWholeStills(gsk_container_node_get_child(node, i), stills);
        return;
    case GSK_CLIP_NODE:
        collectWholeStills(gsk_clip_node_get_child(node), stills);
        return;
    case GSK_DEBUG_NODE:
        collectWholeStills(gsk_debug_node_get_child(node), stills);
        return;
    default:
        return;
    }
}

// GTK compares each frame's nodes with the last frame's to find what it must
// draw again, in order, and finds a node it was handed before unchanged at
// no cost. Under the cairo renderer a still that changes, comes or goes
// costs only its own area: every other still is the same node as before.
TEST_F(CanvasThumbnailViewTest, UnderTheCairoRendererAStillThatDoesNotChangeIsTheSameNodeAtTheNextFrame) {
    if (!drawnWithCairo(GTK_WIDGET(canvas().gobj())))
        GTEST_SKIP() << "drawn with GL; run with GSK_RENDERER=cairo";
    auto& left = addStill({100.3, 300, 200, 150}, solidImage(400, 300, 220, 30, 30));
    auto& changing = addStill({400.6, 300.4, 200, 150}, solidImage(400, 300, 30, 220, 30));
    auto& leaving = addStill({700, 300, 200, 150}, solidImage(400, 300, 30, 30, 220));
    // Draws the canvas once more and gives the nodes of its stills. The tree is released before
    // they are returned and the list holds no references, so callers may compare the pointers but
    // must not read through them.
    auto stillNodes = [&] {
        EXPECT_TRUE(m_window->waitForFrame());
        auto paintable = gtk_widget_paintable_new(GTK_WIDGET(canvas().gobj()));
        auto snapshot = Gtk::Snapshot::create();
        gdk_paintable_snapshot(paintable, snapshot->gobj(), canvas().get_width(), canvas().get_height());
        g_object_unref(paintable);
        std::vector<GskRenderNode*> stills;
        if (GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj())) {
            collectWholeStills(node, stills);
            gsk_render_node_unref(node);
        }
        return stills;
    };
    // Past the stand-ins drawn till each still's copy at its size is made.
    std::vector<GskRenderNode*> settled;
    // Settled means two frames running gave the same three nodes; a single frame could not show
    // that they hold.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto before = stillNodes();
        settled = stillNodes();
        return settled.size() == 3 && before == settled;
    })) << "the stills' nodes never held";

    // One still gets a new picture and another is hidden, which leaves two nodes: index 0 is the
    // untouched one and index 1 the changed one, as nodes come in stacking order.
    changing.setImage(solidImage(400, 300, 220, 220, 30));
    leaving.setHidden(true);
    canvas().queue_draw();
    std::vector<GskRenderNode*> next = stillNodes();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0], settled[0]) << "unchanged, the same node";
    EXPECT_NE(next[1], settled[1]) << "a new picture, a new node";

    auto image = screen("CanvasThumbnailView-cairo-kept.png");
    ASSERT_TRUE(image);
    double height = canvas().get_height();
    auto [leftX, leftY] = imagePoint(left, height);
    auto [changedX, changedY] = imagePoint(changing, height);
    auto [goneX, goneY] = imagePoint(leaving, height);
    EXPECT_TRUE(colourNear(image->pixel(leftX, leftY), 220, 30, 30, 6));
    EXPECT_TRUE(colourNear(image->pixel(changedX, changedY), 220, 220, 30, 6)) << "the new picture shows";
    EXPECT_FALSE(colourNear(image->pixel(goneX, goneY), 30, 30, 220, 6)) << "the hidden still is gone";
}

// The widths of the textures a node tree draws, depth first.
void collectTextureWidths(GskRenderNode* node, std::vector<int>& widths) {
    // Only containers and transforms are entered, so a texture under a clip or another wrapper is
    // not reported.
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_TEXTURE_NODE:
        widths.push_back(gdk_texture_get_width(gsk_texture_node_get_texture(node)));
        return;
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            collectTextureWidths(gsk_container_node_get_child(node, i), widths);
        return;
    case GSK_TRANSFORM_NODE:
        collectTextureWidths(gsk_transform_node_get_child(node), widths);
        return;
    default:
        return;
    }
}

TEST_F(CanvasThumbnailViewTest, AStillShownSmallDrawsASmallCopyOfItsBitmap) {
    auto& still = addStill({100, 300, 40, 56}, solidImage(768, 576, 220, 30, 30));
    // A raised limit does not enlarge a bitmap already stored, so the image is set again to get
    // its full 768 pixels.
    still.setMaximumPixelDimension(768);
    still.setImage(solidImage(768, 576, 30, 30, 220));
    ASSERT_EQ(still.imageMaximumPixelDimension(), 768);
    auto texturesDrawn = [&](const CanvasRect& bounds) {
        auto snapshot = Gtk::Snapshot::create();
        still.snapshot(*snapshot, bounds, canvas());
        GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj());
        std::vector<int> widths;
        if (node) collectTextureWidths(node, widths);
        if (node) gsk_render_node_unref(node);
        // The title icon is a texture of its own, smaller than any picture here.
        std::erase_if(widths, [](int width) { return width < 32; });
        return widths;
    };
    // At scale factor 1 a point is a pixel, which the widths below rely on.
    ASSERT_EQ(canvas().get_scale_factor(), 1);
    // 40 points wide, 30 points of image below the title strip.
    EXPECT_EQ(texturesDrawn({0, 0, 40, 56}), std::vector<int>{64});
    // Without the 26 points of the title strip the areas are 200 × 150 and then 400 × 300, the 4:3
    // of the bitmap. The texture used is at least as wide as the area: 64 for 40, 256 for 200, 768
    // for 400.
    EXPECT_EQ(texturesDrawn({0, 0, 200, 176}), std::vector<int>{256}) << "larger on screen";
    EXPECT_EQ(texturesDrawn({0, 0, 400, 326}), std::vector<int>{768}) << "the bitmap itself";
    EXPECT_EQ(still.imageMaximumPixelDimension(), 768) << "the still keeps its whole bitmap";
}

// The first texture of a picture's size a node tree draws, and where.
std::optional<graphene_rect_t> pictureBounds(GskRenderNode* node) {
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_TEXTURE_NODE: {
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        // Title icons are passed over by their width, and the search goes on with the next child.
        if (gdk_texture_get_width(gsk_texture_node_get_texture(node)) < 32) return std::nullopt;
        return bounds;
    }
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            if (auto found = pictureBounds(gsk_container_node_get_child(node, i))) return found;
        return std::nullopt;
    case GSK_TRANSFORM_NODE: {
        // The child's bounds are in its own coordinates, so once a picture is found the transform
        // node's bounds are given instead: these tell where its content lands outside the
        // transform.
        if (!pictureBounds(gsk_transform_node_get_child(node))) return std::nullopt;
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        return bounds;
    }
    default:
        return std::nullopt;
    }
}

TEST_F(CanvasThumbnailViewTest, AStillWhoseSizeHoldsIsDrawnFromACopyOfExactlyItsPixelsOnWholePixels) {
    auto& still = addStill({100, 300, 40, 56}, nullptr);
    still.setMaximumPixelDimension(768);
    still.setImage(solidImage(768, 576, 30, 30, 220));
    struct Drawn {
        std::vector<int> widths;
        std::optional<graphene_rect_t> bounds;
    };
    // The still remembers the size it was drawn at from one call to the next, so each call stands
    // for a frame and the order of the calls below matters.
    auto draw = [&](const CanvasRect& bounds) {
        auto snapshot = Gtk::Snapshot::create();
        still.snapshot(*snapshot, bounds, canvas());
        GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj());
        Drawn drawn;
        if (!node) return drawn;
        collectTextureWidths(node, drawn.widths);
        std::erase_if(drawn.widths, [](int width) { return width < 32; });
        drawn.bounds = pictureBounds(node);
        gsk_render_node_unref(node);
        return drawn;
    };
    ASSERT_EQ(canvas().get_scale_factor(), 1);
    const CanvasRect offGrid{10.4, 20.3, 40.2, 56};
    EXPECT_EQ(draw(offGrid).widths, std::vector<int>{64}) << "a size first seen: the copy kept for zooms";
    EXPECT_TRUE(still.awaitsExactCopy());
    // Pixel 10 has its middle at 10.5 and pixel 50 at 50.5, both inside 10.4 to 50.6, which makes
    // 41 pixels from 10 on. The copy itself is 40 wide, for a drawn width of 40.2.
    Drawn held = draw(offGrid);
    EXPECT_FALSE(still.awaitsExactCopy());
    ASSERT_EQ(held.widths, std::vector<int>{40}) << "the same size again: a copy of exactly its pixels";
    ASSERT_TRUE(held.bounds);
    EXPECT_EQ(held.bounds->origin.x, 10);
    EXPECT_EQ(held.bounds->size.width, 41) << "the pixels whose middles lie in 10.4 to 50.6";
    EXPECT_EQ(held.bounds->origin.y, std::round(held.bounds->origin.y)) << "on whole pixels";
    // Only the position differs from the last call, so no new copy is needed. At 36 × 50 the size
    // is new: the 40 pixel copy serves for now and an exact one is awaited again.
    EXPECT_EQ(draw({30.6, 20.3, 40.2, 56}).widths, std::vector<int>{40}) << "panned: the same copy";
    EXPECT_EQ(draw({0, 0, 36, 50}).widths, std::vector<int>{40}) << "zooming out a little: still that copy";
    EXPECT_TRUE(still.awaitsExactCopy());
}

TEST_F(CanvasThumbnailViewTest, AStillDrawnWhileTheZoomMovedGetsItsExactCopyWhenItStops) {
    auto& still = addStill({100, 300, 40, 56}, nullptr);
    still.setMaximumPixelDimension(768);
    still.setImage(solidImage(768, 576, 30, 30, 220));
    ASSERT_TRUE(m_window->waitForFrame());
    ASSERT_TRUE(runMainLoopUntil([&] { return !still.awaitsExactCopy(); }, std::chrono::seconds(5)));
    // One step of a zoom, and nothing after it: the canvas draws once more by itself.
    still.setFrame({100, 300, 44, 60});
    // Seeing the wait begin matters: without it the last check could pass at once, before the new
    // size was ever drawn.
    ASSERT_TRUE(runMainLoopUntil([&] { return still.awaitsExactCopy(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(runMainLoopUntil([&] { return !still.awaitsExactCopy(); }, std::chrono::seconds(5)));
}

TEST_F(CanvasThumbnailViewTest, ChildOrderHoldsStillsAndWidgetsTogether) {
    CanvasSurface& surface = canvas().surface();
    auto& lower = addStill({100, 100, 200, 150}, nullptr);
    auto& upper = addStill({150, 120, 200, 150}, nullptr);
    CanvasSubview* comments = &surface.floatingComments();
    EXPECT_EQ(surface.subviews(), (std::vector<CanvasSubview*>{&lower, &upper, comments}));
    // The second argument is the subview the first goes directly below; `subviews()` lists from
    // bottom to top.
    surface.insertSubview(upper, lower);
    EXPECT_EQ(surface.subviews(), (std::vector<CanvasSubview*>{&upper, &lower, comments}));
    surface.setSubviews({&lower, comments, &upper});
    EXPECT_EQ(surface.subviews(), (std::vector<CanvasSubview*>{&lower, comments, &upper}));
    // The widget among them keeps its place among GTK's children too: last but for menus.
    Gtk::Widget* lastWidget = nullptr;
    // Counts only children that are subviews as well, so a menu kept after them does not disturb
    // the check.
    for (auto* child = canvas().get_first_child(); child; child = child->get_next_sibling())
        if (dynamic_cast<CanvasSubview*>(child)) lastWidget = child;
    EXPECT_EQ(dynamic_cast<CanvasSubview*>(lastWidget), comments);
}

TEST_F(CanvasThumbnailViewTest, PressesReachTheTopmostShownStill) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    double height = canvas().get_height();
    // Both stills have the same frame, so only hiding and stacking decide which gets the press.
    auto& below = addStill({100, 300, 320, 226}, solidImage(64, 40, 200, 30, 30));
    auto& covering = addStill({100, 300, 320, 226}, solidImage(64, 40, 30, 30, 200));
    covering.setHidden(true);
    std::vector<std::pair<std::string, CanvasPoint>> presses;
    below.onMouseDown = [&](CanvasPoint at) { presses.emplace_back("below", at); };
    covering.onMouseDown = [&](CanvasPoint at) { presses.emplace_back("covering", at); };
    ASSERT_TRUE(m_window->waitForFrame());

    auto [x, y] = imagePoint(below, height);
    ASSERT_TRUE(pointer.moveTo(canvas(), x, y));
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return !presses.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(presses.front().first, "below") << "a hidden still is never hit";
    EXPECT_NEAR(presses.front().second.x, x, 1);
    EXPECT_NEAR(presses.front().second.y, height - y, 1) << "in view coordinates, y up";

    // The pointer has not moved since, so a click at the same point now falls on the still just
    // shown.
    covering.setHidden(false);
    presses.clear();
    ASSERT_TRUE(m_window->waitForFrame());
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return !presses.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(presses.front().first, "covering");
    EXPECT_EQ(presses.size(), 1u) << "only the topmost still takes the press";
}

TEST_F(CanvasThumbnailViewTest, TitleIconOpensTheMenuWhenOneIsOffered) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    double height = canvas().get_height();
    auto& still = addStill({100, 300, 320, 226}, nullptr);
    int presses = 0;
    std::vector<FrameMenuAction> chosen;
    still.onMouseDown = [&](CanvasPoint) { ++presses; };
    std::vector<FrameMenuEntry> offered;
    // Reads `offered` when it is called, so filling the list later changes what the same icon
    // does.
    still.onMenu = [&] { return offered; };
    still.onMenuAction = [&](FrameMenuAction action) { chosen.push_back(action); };
    // The menu is looked for among the canvas's children and has to be visible, so a closed
    // popover that is still a child does not count.
    auto shownMenu = [&]() -> Gtk::PopoverMenu* {
        for (auto* child = canvas().get_first_child(); child; child = child->get_next_sibling())
            if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(child); menu && menu->get_visible()) return menu;
        return nullptr;
    };
    auto menuShown = [&] { return shownMenu() != nullptr; };
    ASSERT_TRUE(m_window->waitForFrame());
    // The middle of the title icon.
    int iconX = 100 + 9, iconY = static_cast<int>(height - 300 - 226 + 8);
    // The icon's middle is 9 points from the left edge and 8 below the top, which is height − 526
    // + 8 counted downwards.
    ASSERT_TRUE(pointer.moveTo(canvas(), iconX, iconY));

    // Nobody offers entries: the press is an ordinary one.
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return presses == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(menuShown());

    offered = {{"Copy link", FrameMenuAction::copyLink},
               {"", FrameMenuAction::separator},
               {"Duplicate", FrameMenuAction::duplicate}};
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil(menuShown, std::chrono::seconds(10))) << "the menu under the icon";
    EXPECT_EQ(presses, 1) << "a press that opens the menu is no ordinary press";
    // The number is the index in `offered` with the separator counted: 0 is Copy link, 1 the
    // separator, 2 Duplicate.
    ASSERT_TRUE(canvas().activate_action("still.entry2"));
    EXPECT_EQ(chosen, (std::vector<FrameMenuAction>{FrameMenuAction::duplicate}));
    // An open menu holds the pointer; the next test needs it back.
    shownMenu()->popdown();
    ASSERT_TRUE(runMainLoopUntil([&] { return !menuShown(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(m_window->waitForFrame());

    // A context click anywhere on the still opens it too.
    auto [x, y] = imagePoint(still, height);
    ASSERT_TRUE(pointer.moveTo(canvas(), x, y));
    // Button 3 is the right button. It leaves `presses` at 1, as a press that opens a menu is not
    // reported as an ordinary one.
    ASSERT_TRUE(pointer.click(3));
    ASSERT_TRUE(runMainLoopUntil(menuShown, std::chrono::seconds(10))) << "the context menu";
    EXPECT_EQ(presses, 1);
    shownMenu()->popdown();
    ASSERT_TRUE(runMainLoopUntil([&] { return !menuShown(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(m_window->waitForFrame());
}

TEST_F(CanvasThumbnailViewTest, AWindowThatLostFocusKeepsItsItemsOnScreenAsStills) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    CanvasModel& model = m_window->model();
    CanvasViewCore& core = canvas().core();
    Uuid story = *model.add(
        CanvasNode::make("Button", 200, 0, 320, 200,
                         StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", {}, {}, {}}),
        false);
    Uuid html = *model.add(CanvasNode::make("Landing", 600, 0, 320, 200,
                                            HTMLArtboardContent{"<main></main>", false, "src/styles.css"}),
                           false);
    core.setCamera({1, {0, 300}});
    // The window has to be active first, or the later wait for it to become inactive could pass at
    // once and prove nothing.
    ASSERT_TRUE(pointer.focusWindow(canvas()));
    ASSERT_TRUE(runMainLoopUntil([&] { return m_window->window().is_active(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(m_window->waitForFrame());

    // Another window of the desktop takes the focus; it stays clear of the items.
    Gtk::Window other;
    other.set_decorated(false);
    other.set_default_size(40, 40);
    other.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return other.get_mapped(); }));
    ASSERT_TRUE(pointer.focusWindow(other));
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_window->window().is_active(); }, std::chrono::seconds(10)));
    // What the application does for every tab when it loses the focus.
    canvas().setApplicationActive(false, std::chrono::milliseconds(300));
    // The canvas was just given a grace period of 300 milliseconds: stills have to appear first
    // and the live views go afterwards, which the two waits below follow in turn.
    EXPECT_TRUE(canvas().isShownInVisibleWindow()) << "an unfocused window is still shown";

    // Samples the middle of each item on screen. Grey 41 within 6 is taken as the empty canvas, so
    // another colour means something is drawn there; the frame's y is flipped to find the pixel
    // row.
    auto itemsDrawn = [&](const char* artifact) {
        auto image = screen(artifact);
        if (!image) return testing::AssertionFailure() << "no screen";
        for (const auto& item : model.items()) {
            CanvasRect frame = core.screenRect(item);
            int x = static_cast<int>(frame.x + frame.width / 2);
            int y = static_cast<int>(canvas().get_height() - frame.y - frame.height / 2);
            Rgba pixel = image->pixel(x, y);
            if (colourNear(pixel, 41, 41, 41, 6))
                return testing::AssertionFailure() << item.title << " is blank at " << x << "," << y;
        }
        return testing::AssertionSuccess();
    };
    // Being in the map is not enough: the still also has to be on the surface and not hidden.
    auto stillShown = [&](const Uuid& id) {
        auto still = core.thumbnails().find(id);
        return still != core.thumbnails().end() && canvas().surface().containsSubview(*still->second) &&
               !still->second->isHidden();
    };
    // Frozen at once: every item has a still on the canvas.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return stillShown(story) && stillShown(html); }, std::chrono::seconds(10)));
    EXPECT_TRUE(itemsDrawn("CanvasThumbnailView-unfocused.png"));
    // After the grace period nothing is live, and the stills are all there is.
    ASSERT_TRUE(runMainLoopUntil([&] { return core.artboards().empty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(stillShown(story) && stillShown(html));
    EXPECT_TRUE(itemsDrawn("CanvasThumbnailView-suspended.png"));

    ASSERT_TRUE(pointer.focusWindow(canvas()));
    // Both items have to become live again, which makes two artboards, before the pixels are
    // looked at.
    canvas().setApplicationActive(true, std::chrono::milliseconds(300));
    ASSERT_TRUE(runMainLoopUntil([&] { return core.artboards().size() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(itemsDrawn("CanvasThumbnailView-refocused.png"));
    other.destroy();
}

} // namespace
} // namespace morvex::test
