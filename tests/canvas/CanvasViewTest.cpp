/*
 * Drives a canvas view in a presented GTK window and checks its drawing, its child widgets, its
 * input and the stills it stores. The fixture gives each test a new window; a test changes the
 * model or the core, or sends real pointer events, then reads the outcome back from the core, the
 * widget tree or rendered pixels. Core rectangles have y going up and widget ones y going down, so
 * card positions pass through widgetRect() before they meet a picture or GTK bounds. GTK, the web
 * page and the still storage answer through the main loop, so such steps wait by running it.
 */
#include "canvas/CanvasView.h"

#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/FrameCardView.h"
#include "preview/TextureImage.h"
#include "preview/WebViewHost.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"
#include "tests/support/ui/WebViewWindow.h"

#include <cmath>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <random>

namespace morvex::test {
namespace {

// Takes the content before the geometry, where CanvasNode::make wants it last, so that a test
// reads as title, content, place.
CanvasNode node(const std::string& title, CanvasNode::Content content, double x, double y, double width,
                double height) {
    return CanvasNode::make(title, x, y, width, height, std::move(content));
}

class CanvasViewTest : public testing::Test {
  protected:
    // GTK has to be up before the window is made, and the canvas has to have its full size before
    // a test turns coordinates over with get_height(). A fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        m_window = std::make_unique<CanvasWindow>();
        ASSERT_TRUE(m_window->waitUntilShown()) << "the canvas window was never shown";
    }
    // A test may have dropped the window already, as the snapshot worker one does; a second reset
    // does nothing.
    void TearDown() override { m_window.reset(); }

    CanvasModel& model() { return m_window->model(); }
    CanvasView& canvas() { return m_window->canvas(); }
    CanvasViewCore& core() { return canvas().core(); }

    // The item's rectangle in the widget's own coordinates (y down).
    CanvasRect widgetRect(const Uuid& id) {
        for (const auto& item : model().items())
            if (item.id == id) {
                // view.y is the item's lower edge, measured up from the bottom. In a view 800
                // high, an item at y 500 and 200 high has its top at 800 - 500 - 200 = 100 in
                // widget coordinates.
                CanvasRect view = core().screenRect(item);
                return {view.x, canvas().get_height() - view.y - view.height, view.width, view.height};
            }
        // Records the failure without leaving the test, so the caller goes on with an empty
        // rectangle.
        ADD_FAILURE() << "no item " << id.toString();
        return {};
    }

    // Gives the ids in sibling order, so comparing two lists checks the stacking as well as the
    // set of cards. Children of another type are passed over.
    std::vector<Uuid> childItems() {
        std::vector<Uuid> ids;
        for (auto* child = canvas().get_first_child(); child; child = child->get_next_sibling())
            if (auto* card = dynamic_cast<FrameCardView*>(child)) ids.push_back(card->itemID());
        return ids;
    }

    std::unique_ptr<CanvasWindow> m_window;
};

// Any pixel of the area brighter than the background: a grid dot or content.
bool hasDotIn(const PngImage& image, int x0, int y0, int size) {
    // Red alone is enough to tell, as the background is a grey of about 41 and the limit is 48.
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
            if (image.pixel(x, y).r > 48) return true;
    return false;
}

TEST_F(CanvasViewTest, ShowsTheGridAndItemCardsAtTwoZooms) {
    Uuid story = *model().add(
        node("Button / Primary", StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", {}, {}, {}},
             0, 0, 320, 200),
        false);
    Uuid html = *model().add(
        node("Landing", HTMLArtboardContent{"<main></main>", false, "src/styles.css"}, 420, 0, 360, 240),
        false);
    model().add(node("Docs", WebPageContent{"https://example.com"}, 0, -320, 300, 200), false);
    auto heading =
        node("Heading", HTMLArtboardContent{"<h1>Hi</h1>", false, "src/styles.css"}, 420, -300, 220, 40);
    heading.canvasKind = HTMLCanvasKind::text;
    model().add(heading, false);
    canvas().fitAll();
    ASSERT_EQ(childItems().size(), 4u);

    struct Shot {
        const char* file;
        double zoom;
    };
    // The factor applies to the camera as it stands: 1 keeps the fitted view for the first
    // picture, and 1.8 then enlarges that same view.
    for (const Shot& shot : {Shot{"CanvasView-fit.png", 1}, Shot{"CanvasView-zoomed.png", 1.8}}) {
        SCOPED_TRACE(shot.file);
        // Measured ahead of the zoom, since the check below compares the card with its own earlier
        // width. A card 400 wide has to become 720 at 1.8.
        CanvasRect before = widgetRect(story);
        // (160, 100) is the middle of the 320 × 200 story, given to the zoom as a view point under
        // the present camera.
        core().zoom(shot.zoom, core().camera().toView(CanvasPoint{160, 100}));
        ASSERT_TRUE(m_window->waitForFrame());
        auto png = m_window->renderPng();
        ASSERT_FALSE(png.empty());
        EXPECT_FALSE(saveArtifact(shot.file, png).empty());
        auto image = PngImage::decode(png);
        ASSERT_TRUE(image);
        EXPECT_TRUE(colourNear(image->pixel(2, 2), 41, 41, 41, 16)) << "background";
        EXPECT_TRUE(hasDotIn(*image, 0, 0, 80)) << "grid dots";
        CanvasRect card = widgetRect(story);
        if (shot.zoom != 1) {
            EXPECT_NEAR(card.width, before.width * shot.zoom, 1e-6);
        }
        // Bottom middle of the card's body: clear of its border and of the centred type name.
        int x = static_cast<int>(card.x + card.width / 2), y = static_cast<int>(card.y + card.height - 8);
        EXPECT_TRUE(colourNear(image->pixel(x, y), 246, 246, 246, 6)) << "card body at " << x << "," << y;
        // The right end of a frame's title strip, past its short title, shows the canvas.
        CanvasRect frame = widgetRect(html);
        // Six pixels in from the right and four down from the top. Zooming can push this corner
        // past the right or top edge of the picture, and then there is no pixel to read.
        int stripX = static_cast<int>(frame.x + frame.width - 6), stripY = static_cast<int>(frame.y + 4);
        if (stripX < image->width() && stripY >= 0) {
            EXPECT_TRUE(colourNear(image->pixel(stripX, stripY), 41, 41, 41, 24))
                << "the title strip lies over the canvas, not the card";
        }
    }
}

TEST_F(CanvasViewTest, ItemWidgetsFollowTheModelThroughRandomEdits) {
    // The fixed seed repeats the same edits from run to run with the same standard library, so the
    // step named in a failure can be reached again.
    std::mt19937 random(7);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        auto items = model().items();
        // An empty page can only be added to. Otherwise two actions in five add and one removes,
        // so 400 steps leave about 400 × (2/5 - 1/5) = 80 items.
        int action = items.empty() ? 0 : pick(5);
        // One branch is a temporary, so the conditional makes a new node, which the reference
        // keeps alive. It is a copy and stays valid while the model changes its list.
        const auto& some =
            items.empty() ? CanvasNode{} : items[static_cast<std::size_t>(pick(int(items.size())))];
        switch (action) {
        case 0:
        case 1:
            model().add(node("item", WebPageContent{"https://example.com"}, pick(2000) - 1000,
                             pick(2000) - 1000, 100 + pick(300), 80 + pick(200)),
                        false);
            break;
        case 2:
            model().remove({some.id});
            break;
        case 3:
            model().reorderItems({some.id}, CanvasModel::StackMove::toBack);
            break;
        case 4:
            model().setNodeWorldFrame(some.id, {double(pick(1500)), double(pick(900)), 150, 100});
            break;
        }
        // No main loop runs between the edit and this comparison, so the cards have to follow the
        // model at once, in the page's order.
        std::vector<Uuid> page;
        for (const auto& item : model().items())
            page.push_back(item.id);
        ASSERT_EQ(childItems(), page);
    }
    // Bounds come from the layout, which is done with a frame and not with the edit.
    ASSERT_TRUE(m_window->waitForFrame());
    int checked = 0;
    for (auto* child = canvas().get_first_child(); child; child = child->get_next_sibling()) {
        auto* card = dynamic_cast<FrameCardView*>(child);
        if (!card) continue;
        graphene_rect_t bounds;
        // Fails when GTK cannot relate the two widgets, in which case the bounds would mean
        // nothing.
        ASSERT_TRUE(gtk_widget_compute_bounds(child->gobj(), GTK_WIDGET(canvas().gobj()), &bounds));
        CanvasRect expected = widgetRect(card->itemID());
        EXPECT_NEAR(bounds.origin.x, expected.x, 0.01);
        EXPECT_NEAR(bounds.origin.y, expected.y, 0.01);
        // Widgets are given whole sizes, so a width of 212.5 may come out as 212 or 213. The extra
        // 0.001 absorbs floating-point error.
        EXPECT_NEAR(bounds.size.width, expected.width, 0.501) << "rounded to whole pixels";
        EXPECT_NEAR(bounds.size.height, expected.height, 0.501);
        ++checked;
    }
    // Without the count, the loop would also pass if cards were absent.
    EXPECT_EQ(checked, static_cast<int>(model().items().size()));
}

// Counts by name, since a window carries controllers of GTK's own, some without a name. Both the
// list and each item taken from it come with a reference that is given back here.
int monitorsOn(Gtk::Window& window) {
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
    int count = 0;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        const char* name = gtk_event_controller_get_name(controller);
        if (name && std::string(name) == CanvasView::kWindowMonitorName) ++count;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return count;
}

TEST_F(CanvasViewTest, ASnapshotWorkerOffScreenKeepsRunningItsPage) {
    // The story's view shows a page that counts its animation frames.
    WebViewHost page;
    // Set before the story is added, so that its view comes from here. The factory refers to the
    // local page, and each card it makes would show that one widget, so the test keeps to a single
    // item.
    canvas().setFrameViewFactory([&page](const FrameViewSetup& setup) {
        auto card = std::make_shared<FrameCardView>(setup);
        card->setContent(&page.widget());
        return card;
    });
    std::optional<Result<void>> loaded;
    page.setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
    page.loadHtml("<!doctype html><script>window.ticks = 0;"
                  "(function tick() { window.ticks += 1; requestAnimationFrame(tick); })();</script>");
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded.has_value(); }));
    // `loaded` is destroyed before `page`, so the handler that refers to it is taken off once it
    // has answered.
    page.setLoadHandler(nullptr);
    // Gives -1 when the script fails or no answer comes, which a real count cannot be.
    auto ticks = [&page]() -> double {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { page.evaluateJavaScript("window.ticks", done); });
        return answer && *answer ? std::stod(**answer) : -1;
    };

    // Far from the camera, the story is kept only by a capture, for which
    // its view works out of sight.
    Uuid story = *model().add(
        node("Button", StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", {}, {}, {}}, 20000,
             20000, 400, 300),
        false);
    // The lease is entered before the reload, whose pass then finds the story wanted and mounts a
    // view for it.
    core().componentCaptureLeases()[story] = 1;
    core().reload();
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto mounted = core().artboards().find(story);
        return mounted != core().artboards().end() && mounted->second->isSnapshotWorker();
    }));
    // The test proves something only if the story really is out of sight.
    ASSERT_FALSE(intersects(core().screenRect(model().items().front()), core().visibleViewport()));
    // A loaded machine draws fewer frames in a given time, so the page is
    // given time to draw a few; a stalled one never does.
    double before = ticks();
    auto started = std::chrono::steady_clock::now();
    double now = before;
    // Ends as soon as more than five frames were counted, so from 10 it stops at 16, or after 20
    // seconds.
    while (now <= before + 5 && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        // The condition is never met, so this simply runs the main loop for 100 ms, in which the
        // page can draw.
        static_cast<void>(runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100)));
        now = ticks();
    }
    EXPECT_GT(now, before + 5) << "the worker's page stalled off screen";
    // The card that holds the page goes with the window, before the page.
    m_window.reset();
}

TEST_F(CanvasViewTest, KeepsOneMonitorOnTheWindowItIsIn) {
    Gtk::Window& first = m_window->window();
    Gtk::Window second;
    second.set_default_size(400, 300);
    second.present();
    EXPECT_EQ(monitorsOn(first), 1);
    // The second round shows that a window the canvas has left and come back to still ends up with
    // one monitor.
    for (int round = 0; round < 2; ++round) {
        // A widget has one parent at a time, so it leaves one window before it enters the other.
        first.unset_child();
        EXPECT_EQ(monitorsOn(first), 0);
        second.set_child(canvas());
        EXPECT_EQ(monitorsOn(second), 1);
        second.unset_child();
        // Each round ends with the canvas back in its own window, where the destructor of
        // CanvasWindow expects it.
        first.set_child(canvas());
        EXPECT_EQ(monitorsOn(first), 1);
        EXPECT_EQ(monitorsOn(second), 0);
    }
    second.destroy();
}

TEST_F(CanvasViewTest, RealWheelPansAndCtrlWheelZoomsAboutThePointer) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    model().add(node("A", WebPageContent{"https://example.com"}, 0, 0, 300, 200), false);
    double x = 600, y = 400;
    ASSERT_TRUE(pointer.moveTo(canvas(), x, y));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return core().camera().translation.x >= 0 && canvas().get_mapped(); }));
    ASSERT_TRUE(m_window->waitForFrame());

    CanvasCamera start = core().camera();
    ASSERT_TRUE(pointer.wheel(2));
    // Two notches down move the canvas up.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return core().camera().translation.y == start.translation.y + 2 * kWheelStepPoints; },
        std::chrono::seconds(10)))
        << "moved by " << core().camera().translation.y - start.translation.y;
    EXPECT_EQ(core().camera().scale, start.scale);

    // Camera points count y from the bottom. At the default height of 800 the pointer's 400
    // happens to stay 400.
    CanvasPoint viewPoint{x, canvas().get_height() - y};
    // The world point under the pointer before the zoom; the same view point has to lead back to
    // it afterwards.
    CanvasPoint under = core().camera().toWorld(viewPoint);
    double scale = core().camera().scale;
    ASSERT_TRUE(pointer.holdControl(true));
    ASSERT_TRUE(pointer.wheel(-1));
    ASSERT_TRUE(pointer.holdControl(false));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().camera().scale != scale; }, std::chrono::seconds(10)));
    // A notch multiplies the scale instead of adding to it. Were the step 50 points, the factor
    // would be exp(0.5), about 1.65.
    EXPECT_NEAR(core().camera().scale, scale * std::exp(kWheelStepPoints * 0.01), 1e-9);
    CanvasPoint after = core().camera().toWorld(viewPoint);
    EXPECT_NEAR(after.x, under.x, 1e-6);
    EXPECT_NEAR(after.y, under.y, 1e-6);
}

TEST_F(CanvasViewTest, AStillsPictureGoesToDiskAndComesBackAsItWas) {
    TempHome home;
    // 300 × 200 pixels, each with its own colour, so a shifted or swapped row shows.
    constexpr int kWidth = 300, kHeight = 200;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::size_t pixel = i / 4;
        // Red and green together count to 251 × 251 = 63,001, more than the 60,000 pixels, so no
        // pair repeats. Pixel 300, the first of the second row, gets red 49, green 1 and blue 2100
        // % 253 = 76.
        pixels[i] = static_cast<std::uint8_t>(pixel % 251);
        pixels[i + 1] = static_cast<std::uint8_t>(pixel / 251 % 251);
        pixels[i + 2] = static_cast<std::uint8_t>(pixel * 7 % 253);
        // Opaque, so the premultiplied colours that GDK downloads equal the ones written.
        pixels[i + 3] = 255;
    }
    // Copies the pixels, which leaves `pixels` free for the comparison at the end. The texture
    // holds its own reference to the bytes.
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture* texture = gdk_memory_texture_new(kWidth, kHeight, GDK_MEMORY_R8G8B8A8, bytes, kWidth * 4);
    g_bytes_unref(bytes);
    auto image = std::make_shared<TextureImage>(texture);
    g_object_unref(texture);

    Uuid item = Uuid::random();
    std::optional<bool> kept;
    canvas().surface().spillStill(item, image, [&](bool written) { kept = written; });
    ASSERT_TRUE(runMainLoopUntil([&] { return kept.has_value(); }));
    ASSERT_TRUE(*kept);
    std::shared_ptr<const StillImage> back;
    // Kept apart from `back`, because a null picture is an answer too.
    bool answered = false;
    canvas().surface().restoreSpilledStill(item, 640, [&](std::shared_ptr<const StillImage> picture) {
        back = std::move(picture);
        answered = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
    GdkTexture* restored = TextureImage::textureOf(back);
    ASSERT_TRUE(restored);
    ASSERT_EQ(gdk_texture_get_width(restored), kWidth);
    ASSERT_EQ(gdk_texture_get_height(restored), kHeight);
    // Read back in GDK's own order: blue, green, red, alpha.
    std::vector<std::uint8_t> read(pixels.size());
    // Rows are 300 × 4 = 1200 bytes with no padding, as in `pixels`, so the two buffers compare
    // byte for byte.
    gdk_texture_download(restored, read.data(), kWidth * 4);
    std::vector<std::uint8_t> expected = pixels;
    // Pixel 300 goes from 49, 1, 76, 255 to 76, 1, 49, 255.
    for (std::size_t i = 0; i < expected.size(); i += 4)
        std::swap(expected[i], expected[i + 2]);
    EXPECT_EQ(read, expected);

    canvas().surface().forgetSpilledStill(item);
    // Left true, it would end the wait below before the new answer came.
    answered = false;
    canvas().surface().restoreSpilledStill(item, 640, [&](std::shared_ptr<const StillImage> picture) {
        back = std::move(picture);
        answered = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
    // `back` held the earlier picture until this answer, so the check passes only if null was
    // delivered.
    EXPECT_FALSE(back) << "forgotten";
}

} // namespace
} // namespace morvex::test
