#include "bench/BenchCanvas.h"
#include "bench/GeneratedDocument.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace morvex {
namespace {

using bench::Canvas;

// A pass that changes nothing: every live item is configured again.
void BM_MountingPassUnchanged(benchmark::State& state) {
    Canvas canvas;
    for (auto _ : state)
        canvas.core->reload();
    state.counters["items"] = static_cast<double>(canvas.core->artboards().size());
}
BENCHMARK(BM_MountingPassUnchanged)->Unit(benchmark::kMillisecond);

// Adding one item: a structural pass, then the same item removed again.
void BM_MountingPassInsertAndRemove(benchmark::State& state) {
    Canvas canvas;
    for (auto _ : state) {
        auto id = canvas.model.add(
            CanvasNode::make("New", 0, 500, 240, 160, WebPageContent{"https://example.com"}), false);
        canvas.model.remove({*id});
    }
}
BENCHMARK(BM_MountingPassInsertAndRemove)->Unit(benchmark::kMillisecond);

// One wheel pan step: placement of all 2,000 views (and a mounting pass
// whenever the on-screen set changes).
void BM_PlacementPanStep(benchmark::State& state) {
    Canvas canvas;
    canvas.core->focusPerformanceFrame(canvas.model.items().front().id, 0.5);
    ScrollInput scroll;
    double direction = 1;
    int steps = 0;
    for (auto _ : state) {
        scroll.dx = 25 * direction;
        canvas.core->scrollWheel(scroll);
        if (++steps % 600 == 0) direction = -direction;
    }
}
BENCHMARK(BM_PlacementPanStep)->Unit(benchmark::kMicrosecond);

// Placement alone, the camera moving within one on-screen set.
void BM_PlacementOnly(benchmark::State& state) {
    Canvas canvas;
    canvas.core->fitAll();
    for (auto _ : state)
        canvas.core->syncArtboardFrames(false);
}
BENCHMARK(BM_PlacementOnly)->Unit(benchmark::kMicrosecond);

// A large page: stories in rows, the camera fitted to them, so every item
// shows as a still.
struct LargeFittedPage {
    explicit LargeFittedPage(int items, bool fitted = true) {
        model.setAllItems(bench::generatedStoryDocument(items, 0).items);
        if (fitted) core->fitAll();
    }
    ManualMainQueue queue;
    CanvasModel model{queue};
    bench::BenchSurface surface;
    CanvasViewHooks hooks;
    std::shared_ptr<CanvasViewCore> core = CanvasViewCore::create(model, queue, surface, hooks);
};

// The pass an opening runs: every still's key and frame worked out. The
// camera moves by a point between passes, so no pass finds the stills of
// the one before still right.
void BM_MountingPassOverALargeFittedPage(benchmark::State& state) {
    LargeFittedPage page(static_cast<int>(state.range(0)));
    CanvasCamera camera = page.core->camera();
    for (auto _ : state) {
        camera.translation.x += 1;
        page.core->setCamera(camera);
        page.core->reload();
    }
    state.counters["stills"] = static_cast<double>(page.core->thumbnails().size());
    state.counters["live"] = static_cast<double>(page.core->artboards().size());
}
BENCHMARK(BM_MountingPassOverALargeFittedPage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The pass an opening runs on a canvas that has no stills yet: every one is
// made, keyed and placed.
void BM_FirstPassOverALargeFittedPage(benchmark::State& state) {
    for (auto _ : state) {
        LargeFittedPage page(static_cast<int>(state.range(0)), false);
        auto started = std::chrono::steady_clock::now();
        page.core->fitAll();
        page.queue.runPending();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_FirstPassOverALargeFittedPage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a capture's outcome asks for: which items run live decided again over
// a page whose stills are all as the last pass made them.
void BM_ThumbnailReconcileOverALargeFittedPage(benchmark::State& state) {
    LargeFittedPage page(static_cast<int>(state.range(0)));
    page.core->reload();
    for (auto _ : state) {
        page.core->scheduleThumbnailReconcile();
        page.queue.runPending();
    }
}
BENCHMARK(BM_ThumbnailReconcileOverALargeFittedPage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morvex
