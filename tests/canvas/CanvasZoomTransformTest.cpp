/*
 * Shows a real web page in the canvas's only item and checks that clicks and wheel turns end up
 * where they should while the canvas is scaled. A click travels from the X server through GTK to
 * the page, whose script posts the element and its page coordinates to the `probe` handler, which
 * adds them to m_clicks. expectedWidgetPoint() works out where to aim from the camera alone, so
 * GTK's mapping is checked against a separate calculation. The item has to stay at the canvas
 * origin and 300 high, as that calculation relies on both.
 */
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/FrameCardView.h"
#include "preview/WebViewHost.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

using Json = nlohmann::json;

// A 400 × 300 page of 50-pixel cells named by column and row, taller than
// its view so that it could scroll, reporting every click and resize.
constexpr const char* kCellsPage = R"(<!doctype html>
<style>
  html, body { margin: 0; }
  body { height: 2000px; }
  .cell { position: absolute; width: 50px; height: 50px; box-sizing: border-box; border: 1px solid #0003; }
</style>
<script>
  window.resizes = 0;
  addEventListener('resize', () => { window.resizes += 1; });
  addEventListener('DOMContentLoaded', () => {
    for (let row = 0; row < 6; row++)
      for (let column = 0; column < 8; column++) {
        const cell = document.createElement('div');
        cell.className = 'cell';
        cell.id = `c${column}_${row}`;
        cell.style.left = `${column * 50}px`;
        cell.style.top = `${row * 50}px`;
        cell.style.background = `hsl(${(column * 45 + row * 20) % 360}, 70%, 75%)`;
        document.body.appendChild(cell);
      }
  });
  addEventListener('click', (event) => {
    window.webkit.messageHandlers.probe.postMessage({id: event.target.id, x: event.clientX, y: event.clientY});
  });
</script>)";

class CanvasZoomTransformTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        m_window = std::make_unique<CanvasWindow>(1200, 900);
        ASSERT_TRUE(m_window->waitUntilShown());
        m_host = std::make_unique<WebViewHost>();
        // Registered before the page loads, so its script finds the handler when a click comes.
        ASSERT_TRUE(m_host->addMessageHandler(
            "probe", [this](const std::string& json) { m_clicks.push_back(Json::parse(json)); }));
        // The frame view of the one item shows the real page as its content.
        m_window->canvas().setFrameViewFactory([this](const FrameViewSetup& setup) {
            auto card = std::make_shared<FrameCardView>(setup);
            card->setContent(&m_host->widget());
            return card;
        });
        // Added after the factory is set, so that the item's view is the card with the page in it.
        m_itemID = *m_window->model().add(
            CanvasNode::make("Cells", 0, 0, 400, 300, HTMLArtboardContent{"", false, "src/styles.css"}),
            false);
        std::optional<Result<void>> loaded;
        m_host->setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
        m_host->loadHtml(kCellsPage, "file:///morvex/cells.html");
        ASSERT_TRUE(runMainLoopUntil([&] { return loaded.has_value(); })) << "the page never loaded";
        ASSERT_TRUE(loaded->has_value()) << loaded->error().message;
        // The handler refers to `loaded`, which ends with this method, while the host lives on
        // through the test.
        m_host->setLoadHandler(nullptr);
    }

    void TearDown() override {
        // The window goes first: its card still shows the widget that the host owns, and its
        // factory reaches for the host.
        m_window.reset();
        m_host.reset();
    }

    // Gives JSON null when the script fails or no answer comes. Null equals none of the numbers
    // the tests expect, so a failed script shows as a failed check.
    Json evaluate(const std::string& script) {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { m_host->evaluateJavaScript(script, done); });
        if (!answer || !*answer) return nullptr;
        return Json::parse(**answer);
    }

    // Where a page point is drawn, in the canvas widget's coordinates, by the
    // camera alone: the content sits below the title strip, scaled.
    CanvasPoint expectedWidgetPoint(double cssX, double cssY) {
        const CanvasCamera& camera = m_window->canvas().core().camera();
        double left = camera.translation.x;
        // The camera's translation is where the item's lower left corner is drawn, counted up from
        // the bottom, so the top is that plus the scaled height, turned over. In a view 900 high,
        // with scale 2 and translation (200, 150), the top is 900 - 150 - 600 = 150, and page
        // point (75, 25) is drawn at (350, 200).
        double top = m_window->canvas().get_height() - camera.translation.y - 300 * camera.scale;
        return {left + cssX * camera.scale, top + cssY * camera.scale};
    }

    std::unique_ptr<CanvasWindow> m_window;
    std::unique_ptr<WebViewHost> m_host;
    Uuid m_itemID;
    std::vector<Json> m_clicks;
};

TEST_F(CanvasZoomTransformTest, RealClicksLandOnTheRightCellAtEveryScale) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    struct Target {
        double x, y;
        const char* id;
    };
    // The page's overlay scroll bar takes clicks within about 20 pixels of
    // its right edge, so the edge targets keep clear of it.
    const Target targets[] = {
        {75, 25, "c1_0"}, {325, 175, "c6_3"}, {225, 125, "c4_2"}, {360, 1.5, "c7_0"}, {1.5, 298.5, "c0_5"}};
    CanvasView& canvas = m_window->canvas();
    for (double scale : {0.5, 2.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        // The item lies at the canvas origin; the camera centres it.
        canvas.core().focusPerformanceFrame(m_itemID, scale);
        ASSERT_TRUE(m_window->waitForFrame());
        ASSERT_TRUE(m_window->waitForFrame());
        Gtk::Widget& page = m_host->widget();
        double worst = 0;
        for (const auto& target : targets) {
            SCOPED_TRACE(target.id);
            CanvasPoint expected = expectedWidgetPoint(target.x, target.y);
            graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(target.x),
                                                      static_cast<float>(target.y)),
                             out;
            // Compares the mapping before any click is sent, which tells a wrong transform from a
            // click that went astray.
            ASSERT_TRUE(gtk_widget_compute_point(page.gobj(), GTK_WIDGET(canvas.gobj()), &in, &out));
            EXPECT_NEAR(out.x, expected.x, 0.01) << "GTK's own mapping agrees with the camera";
            EXPECT_NEAR(out.y, expected.y, 0.01);

            // Clicks pile up over all targets and scales, so a new one is known by the count going
            // up and is then the last in the list.
            std::size_t before = m_clicks.size();
            ASSERT_TRUE(pointer.moveTo(canvas, expected.x, expected.y));
            ASSERT_TRUE(pointer.click());
            // The text after the assertion is put together only on failure, so the page is asked
            // what lies at the point only when the click is missing.
            ASSERT_TRUE(runMainLoopUntil([&] { return m_clicks.size() > before; }, std::chrono::seconds(10)))
                << "the click never reached the page; at that point: "
                << evaluate("(() => { const e = document.elementFromPoint(" + std::to_string(target.x) +
                            ", " + std::to_string(target.y) +
                            "); return {id: e && e.id, bar: innerWidth - "
                            "document.documentElement.clientWidth}; })()")
                       .dump();
            const Json& click = m_clicks.back();
            EXPECT_EQ(click["id"], target.id);
            // The pointer lands on a whole screen pixel: up to half a pixel, which is 1/scale page pixels.
            double tolerance = 0.5 / scale + 1;
            // The tolerance is 2 page pixels at scale 0.5, 1.5 at scale 1 and 1.25 at scale 2.
            double errorX = std::abs(click["x"].get<double>() - target.x);
            double errorY = std::abs(click["y"].get<double>() - target.y);
            EXPECT_LE(errorX, tolerance);
            EXPECT_LE(errorY, tolerance);
            worst = std::max({worst, errorX, errorY});
        }
        // Printed on success too, so the log shows how much of the tolerance was used.
        std::cout << "[ MEASURE  ] scale " << scale << ": " << std::size(targets)
                  << " real clicks, worst hit error " << worst << " CSS px" << std::endl;
        if (scale == 2.0) saveArtifact("CanvasView-webview-2x.png", m_window->renderPng());
    }
    // Read once after the last scale: the page has counted since it was loaded, so one resize at
    // any scale would show. At scale 2 the page is drawn 800 × 600 and must still see itself as
    // 400 × 300.
    Json page = evaluate("({resizes: window.resizes, width: innerWidth, height: innerHeight})");
    EXPECT_EQ(page["resizes"], 0) << "zooming never laid the page out again";
    EXPECT_EQ(page["width"], 400);
    EXPECT_EQ(page["height"], 300);
}

TEST_F(CanvasZoomTransformTest, WheelOverThePagePansTheCanvasInstead) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    CanvasView& canvas = m_window->canvas();
    canvas.core().focusPerformanceFrame(m_itemID, 1);
    ASSERT_TRUE(m_window->waitForFrame());
    // The middle of the page, so the wheel events arrive over the web view and not over bare
    // canvas.
    CanvasPoint middle = expectedWidgetPoint(200, 150);
    ASSERT_TRUE(pointer.moveTo(canvas, middle.x, middle.y));
    double startY = canvas.core().camera().translation.y;
    ASSERT_TRUE(pointer.wheel(3));
    // The distance must match exactly: a notch taken by the page would leave the camera short of
    // three steps and the wait would run out.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return canvas.core().camera().translation.y == startY + 3 * kWheelStepPoints; },
        std::chrono::seconds(10)));
    ASSERT_TRUE(m_window->waitForFrame());
    // The page is taller than its view, so it had room to scroll and 0 means it was passed over.
    EXPECT_EQ(evaluate("scrollY"), 0) << "the page itself did not scroll";
}

} // namespace
} // namespace morvex::test
