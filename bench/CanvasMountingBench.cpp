#include "bench/BenchCanvas.h"
#include "bench/GeneratedDocument.h"

#include <algorithm>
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
        if (!fitted) return;
        core->fitAll();
        while (makeWaitingStills() > 0) {
        }
    }
    // One turn of the main loop after a pass: the stills it left for later
    // come in. Answers how many did.
    std::size_t makeWaitingStills() {
        std::size_t before = core->thumbnails().size();
        queue.advance(std::chrono::milliseconds(1));
        return core->thumbnails().size() - before;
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

// The pass after an edit of one item: its still is keyed again, and every
// other item is as the last pass keyed it.
void BM_EditPassOverALargeFittedPage(benchmark::State& state) {
    LargeFittedPage page(static_cast<int>(state.range(0)));
    page.core->reload();
    Uuid edited = page.model.items().front().id;
    int edits = 0;
    for (auto _ : state) {
        page.model.updateTitle(edited, "Edited " + std::to_string(++edits));
        page.core->reload();
    }
}
BENCHMARK(BM_EditPassOverALargeFittedPage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The pass an opening runs on a canvas that has no stills yet: those on or
// near the screen are made, keyed and placed, and the turns of the main loop
// that follow make the others. Timed: the pass; counted: the longest of the
// turns after it and all of them together.
void BM_FirstPassOverALargeFittedPage(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    double longestTurn = 0, turns = 0, later = 0, atOnce = 0;
    for (auto _ : state) {
        LargeFittedPage page(static_cast<int>(state.range(0)), false);
        auto started = Clock::now();
        page.core->fitAll();
        page.queue.runPending();
        state.SetIterationTime(milliseconds(started) / 1000);
        atOnce = static_cast<double>(page.core->thumbnails().size());
        longestTurn = turns = later = 0;
        // Up to the first turn that makes none: it places the stills in
        // the page's order (and runs the pass that may follow).
        for (bool making = true; making;) {
            auto turn = Clock::now();
            making = page.makeWaitingStills() > 0;
            double spent = milliseconds(turn);
            longestTurn = std::max(longestTurn, spent);
            later += spent;
            ++turns;
        }
    }
    state.counters["stills_at_once"] = atOnce;
    state.counters["longest_later_turn_ms"] = longestTurn;
    state.counters["later_turns"] = turns;
    state.counters["later_turns_ms"] = later;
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
