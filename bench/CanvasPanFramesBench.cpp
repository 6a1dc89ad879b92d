// How smoothly the real canvas widget pans over 2,000 frames shown as
// stills: one wheel pan per frame of the window's frame clock, as the
// application's recorder sees it (its display frame interval, p50 and p95).
// Whatever the renderer costs is in it: on software GL a slow draw shows as
// intervals past the 16.7 ms of a 60 Hz display. It needs a display: run it
// as `xvfb-run -a build/bench/morvex-canvas-pan-frames-bench`.

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PixelStill.h"
#include "tests/support/ui/WebViewWindow.h"

#include <benchmark/benchmark.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

using namespace morvex;

namespace {

constexpr int kItems = 2000;
constexpr int kColumns = 50;
constexpr double kItemWidth = 360;
constexpr double kItemHeight = 240;
constexpr double kGap = 80;
constexpr double kFrameBudgetMs = 16.7;

// A still's picture: a colour of its own with a darker band, at the size a
// still of its frame holds.
std::shared_ptr<const StillImage> stillPicture(int index) {
    constexpr int width = 360, height = 240;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    auto shade = static_cast<std::uint8_t>(80 + index * 37 % 160);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            bool band = y > 40 && y < 80;
            pixel[0] = band ? 40 : shade;
            pixel[1] = band ? 40 : static_cast<std::uint8_t>(255 - shade);
            pixel[2] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[3] = 255;
        }
    return test::stillFromPixels(width, height, pixels);
}

void BM_PanFramesOnDisplay(benchmark::State& state) {
    if (!test::initGtk()) {
        state.SkipWithError("no display");
        return;
    }
    auto frames = static_cast<std::size_t>(state.range(0));
    test::CanvasWindow window(1400, 900);
    if (!window.waitUntilShown()) {
        state.SkipWithError("the canvas window was never shown");
        return;
    }
    CanvasModel& model = window.model();
    for (int index = 0; index < kItems; ++index) {
        double x = (index % kColumns) * (kItemWidth + kGap), y = -(index / kColumns) * (kItemHeight + kGap);
        model.add(CanvasNode::make("Frame " + std::to_string(index), x, y, kItemWidth, kItemHeight,
                                   HTMLArtboardContent{"<main></main>", false, ""}),
                  false);
    }
    CanvasView& canvas = window.canvas();
    CanvasViewCore& core = canvas.core();
    canvas.fitAll();
    // About a sixteenth of the canvas in view: over a hundred stills.
    core.zoom(
        4, core.camera().toView(CanvasPoint{kColumns * (kItemWidth + kGap) / 2, -20 * (kItemHeight + kGap)}));
    if (!window.waitForFrame()) {
        state.SkipWithError("the canvas never drew");
        return;
    }
    int index = 0;
    for (const auto& [id, still] : core.thumbnails())
        still->setImage(stillPicture(index++));
    if (!window.waitForFrame()) return;

    int tick = 0;
    guint callback = gtk_widget_add_tick_callback(
        GTK_WIDGET(canvas.gobj()),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto& [core, tick] = *static_cast<std::pair<CanvasViewCore*, int*>*>(data);
            double direction = (*tick / 60) % 2 == 0 ? 1 : -1;
            ScrollInput scroll;
            scroll.dx = -24 * direction;
            scroll.dy = -8 * direction;
            core->scrollWheel(scroll);
            ++*tick;
            return G_SOURCE_CONTINUE;
        },
        new std::pair<CanvasViewCore*, int*>(&core, &tick),
        [](gpointer data) { delete static_cast<std::pair<CanvasViewCore*, int*>*>(data); });
    core.performance().startFollowingDisplay();
    for (auto _ : state) {
        bool ran = test::runMainLoopUntil([&] { return static_cast<std::size_t>(tick) > frames; },
                                          std::chrono::milliseconds(frames * 200));
        if (!ran) state.SkipWithError("the pan did not finish");
    }
    auto report = core.performance().report();
    core.performance().stop();
    gtk_widget_remove_tick_callback(GTK_WIDGET(canvas.gobj()), callback);
    auto intervals = report["displayFrameInterval"];
    state.counters["p50Ms"] = intervals.value("p50Ms", 0.0);
    state.counters["p95Ms"] = intervals.value("p95Ms", 0.0);
    state.counters["meanMs"] = intervals.value("meanMs", 0.0);
    state.counters["p99Ms"] = intervals.value("p99Ms", 0.0);
    state.counters["maxMs"] = intervals.value("maxMs", 0.0);
    state.counters["over16ms"] = intervals.value("over16ms", 0.0);
    state.counters["frames"] = intervals.value("count", 0.0);
    state.counters["budgetMs"] = kFrameBudgetMs;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.window().gobj()));
    state.SetLabel(renderer ? G_OBJECT_TYPE_NAME(renderer) : "no renderer");
    state.counters["stills"] = static_cast<double>(core.thumbnails().size());
}
BENCHMARK(BM_PanFramesOnDisplay)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
