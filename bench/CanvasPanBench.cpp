#include "bench/BenchCanvas.h"
#include "canvas/PreviewResourceCounts.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace morvex {
namespace {

using namespace std::chrono_literals;
using bench::Canvas;

constexpr double kFrameBudgetMs = 16.7;
constexpr int kLivePreviews = 12;
// Forty seconds of panning at 60 frames a second.
constexpr int kPanFrames = 2400;

// Makes 12 previews live at the start: what the live-preview rules choose
// for the first view, topped up with items near it held live the way a
// running capture holds them, whatever the camera shows later.
void holdTwelveLive(Canvas& canvas) {
    CanvasViewCore& core = *canvas.core;
    core.reload();
    for (const auto& item : canvas.model.items()) {
        if (core.artboards().size() >= kLivePreviews) break;
        if (core.artboards().contains(item.id)) continue;
        core.componentCaptureLeases()[item.id] = 1;
        core.reload();
    }
}

// The frame-work figures of a run, from the recorder's own report.
void reportFrameWork(benchmark::State& state, CanvasPerformance& recorder, std::size_t maxLiveViews) {
    auto frameWork = recorder.report()["frameWork"];
    state.counters["p50Ms"] = frameWork["p50Ms"].get<double>();
    state.counters["p95Ms"] = frameWork["p95Ms"].get<double>();
    state.counters["maxMs"] = frameWork["maxMs"].get<double>();
    state.counters["over16ms"] = frameWork["over16ms"].get<double>();
    state.counters["budgetMs"] = kFrameBudgetMs;
    state.counters["maxLiveViews"] = static_cast<double>(maxLiveViews);
}

// One frame of a scripted pan over 2,000 items with 12 live previews, as
// the performance exercise pans: 8 points down and 24 across, turning back
// every 30 frames. A frame's work is the pan (placement of every item view
// and any live-set change) plus what the main loop has due within the frame
// (the deferred live-set check and the reconcile it schedules). The goal is
// a 95th percentile of at most 8 ms, half the 16.7 ms budget.
void BM_ScriptedPanTwelveLive(benchmark::State& state) {
    Canvas canvas(Canvas::Kinds::storiesAndFrames);
    CanvasViewCore& core = *canvas.core;
    core.focusPerformanceFrame(canvas.model.items().front().id, 1);
    holdTwelveLive(canvas);
    // The recorder's percentiles are the ones agents read; it also adds its
    // own heartbeat and section samples, as it would in the application.
    CanvasPerformance recorder(canvas.queue);
    recorder.start();
    core.performance().start();
    std::size_t maxLiveViews = 0;
    int frame = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        double direction = (frame / 30) % 2 == 0 ? 1 : -1;
        ScrollInput scroll;
        scroll.dx = -24 * direction;
        scroll.dy = -8 * direction;
        core.scrollWheel(scroll);
        canvas.queue.advance(16ms);
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
        recorder.record("frameWork", spent.count());
        maxLiveViews = std::max(maxLiveViews, core.artboards().size());
        ++frame;
    }
    reportFrameWork(state, recorder, maxLiveViews);
}
BENCHMARK(BM_ScriptedPanTwelveLive)->Iterations(kPanFrames)->Unit(benchmark::kMicrosecond);

// One reconcile pass over 2,000 items whose on-screen set changed: the
// camera jumps between two distant parts of the canvas and the pass decides
// again which items run live and which show their still.
void BM_ReconcilePassNewViewport(benchmark::State& state) {
    Canvas canvas(Canvas::Kinds::storiesAndFrames);
    CanvasViewCore& core = *canvas.core;
    auto items = canvas.model.items();
    const Uuid& nearOrigin = items.front().id;
    const Uuid& farCorner = items.back().id;
    bool atOrigin = false;
    for (auto _ : state) {
        atOrigin = !atOrigin;
        core.focusPerformanceFrame(atOrigin ? nearOrigin : farCorner, 1);
        core.reload();
    }
    auto counts = previewResourceCounts(core);
    state.counters["items"] = static_cast<double>(items.size());
    state.counters["liveViews"] = counts["liveViews"].get<double>();
    state.counters["thumbnailViews"] = counts["thumbnailViews"].get<double>();
}
BENCHMARK(BM_ReconcilePassNewViewport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morvex
