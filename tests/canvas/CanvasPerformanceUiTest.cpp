/*
 * Runs the canvas performance exercise in a real window, with the GTK main loop and the canvas's
 * frame clock instead of manual time. The test starts the exercise, spins the main loop until the
 * callback delivers a result, then checks the report. Durations and frame counts are held to lower
 * bounds, since real frames vary.
 */
#include "canvas/CanvasPerformanceExercise.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "platform/GLibMainQueue.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The exercise on a shown canvas: its steps are paced by the real main loop
// and the recording follows the canvas's frame clock.
TEST(CanvasPerformanceUiTest, AnExerciseOnAShownCanvasFollowsItsFrameClock) {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    CanvasWindow window(900, 600);
    ASSERT_TRUE(window.waitUntilShown());
    for (int i = 0; i < 6; ++i)
        window.model().add(CanvasNode::make("Card " + std::to_string(i), i * 320.0, 0, 280, 180,
                                            HTMLArtboardContent{"<main></main>", false, {}}),
                           false);
    GLibMainQueue queue;
    std::optional<Result<nlohmann::json>> answer;
    // Shared ownership keeps the core valid for the exercise and for the checks after it.
    auto core = window.canvas().core().shared_from_this();
    // A refusal to start comes back at once in this result; the outcome of the run arrives later
    // through the callback.
    auto started = CanvasPerformanceExercise::start(
        core, queue, 30, "overview", [&](Result<nlohmann::json> result) { answer = std::move(result); });
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer) << answer->error().message;

    const nlohmann::json& result = **answer;
    EXPECT_EQ(result["timings"]["pan"]["count"], 30);
    // Thirty steps at 60 a second take 500 ms and 320 ms come on top, so the run lasts at least
    // 820 ms.
    EXPECT_GE(result["durationMs"].get<double>(), 30 * 1000.0 / 60 + 320) << "steps are paced at 60 a second";
    EXPECT_TRUE(result["stutter"]["displayLinkAttached"].get<bool>());
    EXPECT_GT(result["timings"]["displayCallbackInterval"]["count"].get<int>(), 10);
    EXPECT_GT(result["timings"]["displayTargetInterval"]["p50Ms"].get<double>(), 0);
    EXPECT_GT(result["stutter"]["phases"]["pan"]["callbacks"].get<int>(), 0);
    EXPECT_FALSE(core->performance().enabled());

    // Once stopped the frame clock no longer reaches the recorder.
    auto frames = core->performance().samples().at("displayCallbackInterval").size();
    // Two frames, as many as an interval needs, so a recorder still listening would have added a
    // sample.
    ASSERT_TRUE(window.waitForFrame());
    ASSERT_TRUE(window.waitForFrame());
    EXPECT_EQ(core->performance().samples().at("displayCallbackInterval").size(), frames);
}

} // namespace
} // namespace morvex::test
