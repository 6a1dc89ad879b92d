#include "bench/BenchCanvas.h"
#include "bench/GeneratedDocument.h"

#include <benchmark/benchmark.h>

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

// The pass an opening runs over a large page: 10,000 stories in rows, the
// camera fitted to them, so every item shows as a still.
void BM_MountingPassOverALargeFittedPage(benchmark::State& state) {
    ManualMainQueue queue;
    CanvasModel model{queue};
    bench::BenchSurface surface;
    CanvasViewHooks hooks;
    auto core = CanvasViewCore::create(model, queue, surface, hooks);
    auto document = bench::generatedStoryDocument(static_cast<int>(state.range(0)), 0);
    model.setAllItems(std::move(document.items));
    core->fitAll();
    for (auto _ : state)
        core->reload();
    state.counters["stills"] = static_cast<double>(core->thumbnails().size());
    state.counters["live"] = static_cast<double>(core->artboards().size());
}
BENCHMARK(BM_MountingPassOverALargeFittedPage)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morvex
