// How smoothly the real canvas widget pans: over 2,000 frames shown as
// stills, and over 40 stories running live in web views. One wheel pan per
// frame of the window's frame clock, as the application's recorder sees it
// (its display frame interval, p50 and p95). Whatever the renderer costs is
// in it: on software GL a slow draw shows as intervals past the 16.7 ms of a
// 60 Hz display. It needs a display: run it as
// `bash scripts/with-display.sh build/bench/morvex-canvas-pan-frames-bench`.

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "platform/GLibMainQueue.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PixelStill.h"
#include "tests/support/ui/WebViewWindow.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <unistd.h>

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

// A Storybook preview frame of its own in a temporary folder, gone with the
// object: the preview object and its channel, and a story that renders a
// card, announced as rendered a moment after the page has loaded.
class StandInStorybook {
  public:
    StandInStorybook()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("morvex-pan-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "iframe.html") << R"html(<!doctype html><html><head><style>
html, body { margin: 0; background: white; font: 13px sans-serif; }
.card { margin: 12px; padding: 10px; border-radius: 6px; background: #eef3fb; box-shadow: 0 1px 3px #0003; }
</style></head><body><div id="storybook-root"><div class="card"><b>Card</b><p>A story.</p></div></div>
<script>
  const handlers = {};
  const preview = {
    channel: {
      on(name, handler) { (handlers[name] ||= []).push(handler); },
      emit(name, payload) { for (const handler of handlers[name] || []) handler(payload); },
    },
    currentRender: { phase: 'rendering', story: { id: new URLSearchParams(location.search).get('id') } },
    storyStoreValue: {},
  };
  window.__STORYBOOK_PREVIEW__ = preview;
  window.addEventListener('load', () => setTimeout(() => {
    preview.currentRender.phase = 'completed';
    preview.channel.emit('storyRendered');
  }, 100));
</script></body></html>)html";
    }
    ~StandInStorybook() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    StandInStorybook(const StandInStorybook&) = delete;
    StandInStorybook& operator=(const StandInStorybook&) = delete;

    std::string url() const { return "file://" + m_folder.string(); }

  private:
    std::filesystem::path m_folder;
};

// One wheel step of a pan each frame, `dx` and `dy` points, turning back
// every `sweep` frames, for the benchmark's argument in frames; the
// recorder's display frame intervals become the counters.
struct Pan {
    double dx = 0;
    double dy = 0;
    int sweep = 1;
};

void panAndReport(benchmark::State& state, test::CanvasWindow& window, Pan pan) {
    auto frames = static_cast<std::size_t>(state.range(0));
    CanvasView& canvas = window.canvas();
    CanvasViewCore& core = canvas.core();
    struct Ticking {
        CanvasViewCore* core;
        Pan pan;
        int tick = 0;
    };
    auto* ticking = new Ticking{&core, pan};
    guint callback = gtk_widget_add_tick_callback(
        GTK_WIDGET(canvas.gobj()),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto& run = *static_cast<Ticking*>(data);
            double direction = (run.tick / run.pan.sweep) % 2 == 0 ? 1 : -1;
            ScrollInput scroll;
            scroll.dx = -run.pan.dx * direction;
            scroll.dy = -run.pan.dy * direction;
            run.core->scrollWheel(scroll);
            ++run.tick;
            return G_SOURCE_CONTINUE;
        },
        ticking, [](gpointer data) { delete static_cast<Ticking*>(data); });
    core.performance().startFollowingDisplay();
    for (auto _ : state) {
        bool ran = test::runMainLoopUntil([&] { return static_cast<std::size_t>(ticking->tick) > frames; },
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

void BM_PanFramesOnDisplay(benchmark::State& state) {
    if (!test::initGtk()) {
        state.SkipWithError("no display");
        return;
    }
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

    panAndReport(state, window, {24, 8, 60});
}
BENCHMARK(BM_PanFramesOnDisplay)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// 40 stories of the stand-in Storybook in view at actual size, every one
// live in a web view of its own, panned to and fro within the margin that
// keeps them live: what the canvas and the renderer pay for live pages
// moving, with no web view made or let go on the way.
void BM_PanLiveStoriesOnDisplay(benchmark::State& state) {
    if (!test::initGtk()) {
        state.SkipWithError("no display");
        return;
    }
    StandInStorybook storybook;
    GLibMainQueue queue;
    test::CanvasWindow window(1400, 900);
    if (!window.waitUntilShown()) {
        state.SkipWithError("the canvas window was never shown");
        return;
    }
    CanvasView& canvas = window.canvas();
    canvas.setFrameViewFactory(previewFrameViewFactory(queue));
    constexpr int kStories = 40, kStoryColumns = 8;
    constexpr double kStoryWidth = 140, kStoryHeight = 110, kStoryGap = 28;
    std::vector<Uuid> ids;
    for (int index = 0; index < kStories; ++index) {
        double x = (index % kStoryColumns) * (kStoryWidth + kStoryGap);
        double y =
            -(index / kStoryColumns) * (kStoryHeight + kStoryGap + CanvasViewCore::kTitleHeightFallback);
        auto id = window.model().add(
            CanvasNode::make(
                "Story " + std::to_string(index), x, y, kStoryWidth, kStoryHeight,
                StoryArtboardContent{
                    storybook.url(), "stub--story-" + std::to_string(index), {}, {}, std::nullopt}),
            false);
        if (id) ids.push_back(*id);
    }
    CanvasViewCore& core = canvas.core();
    canvas.fitAll();
    // Fitted, the stories lie centred; at actual size about the centre they all still show.
    core.zoom(1 / core.camera().scale, CanvasPoint{canvas.get_width() / 2.0, canvas.get_height() / 2.0});
    bool ready = test::runMainLoopUntil(
        [&] {
            for (const Uuid& id : ids) {
                auto found = core.artboards().find(id);
                auto* preview = found == core.artboards().end()
                                    ? nullptr
                                    : dynamic_cast<PreviewFrameView*>(found->second.get());
                if (!preview || !preview->core().presentation().isReady()) return false;
            }
            return true;
        },
        std::chrono::seconds(120));
    if (!ready) {
        state.SkipWithError("the stories never all showed live");
        return;
    }
    if (!window.waitForFrame()) return;
    panAndReport(state, window, {4, 2, 30});
    state.counters["live"] = static_cast<double>(core.artboards().size());
}
BENCHMARK(BM_PanLiveStoriesOnDisplay)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
