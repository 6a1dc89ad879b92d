/*
 * Answers canvas_performance by branching on the "action" argument. Without a canvas the call
 * fails whatever the action. Start, stop, status and focus act at once and share one status
 * answer, while exercise passes `done` on and is answered when the run reports its outcome. The
 * recorder is reached through the canvas and not kept here, so a recording begun by one call can
 * be read or stopped by a later one.
 */
#include "canvas/CanvasPerformanceExercise.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/PreviewResourceCounts.h"
#include "document/CanvasModel.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"

#include <algorithm>

namespace morvex {
namespace {

constexpr int kDefaultExerciseSteps = 180;
constexpr int kFewestExerciseSteps = 6;
constexpr int kMostExerciseSteps = 1200;

// What "start", "stop", "status" and "focus" answer: the recording's state
// and both of its reports, with the canvas's resource counters.
McpResult<std::string> performanceStatus(McpDocument& document, CanvasViewCore& canvas) {
    return jsonAnswer({
        {"documentId", document.model().documentID().toString()},
        {"recording", canvas.performance().enabled()},
        {"resources", previewResourceCounts(canvas)},
        {"timings", canvas.performance().report()},
        {"stutter", canvas.performance().stutterReport()},
    });
}

int performanceExerciseSteps(const nlohmann::json& arguments) {
    auto steps = integerArgument(arguments, "steps").value_or(kDefaultExerciseSteps);
    // Clamped as a 64-bit number before the cast to int: 2 steps become 6, 5000 become 1200, and
    // an absent argument gives 180.
    return static_cast<int>(std::clamp<std::int64_t>(steps, kFewestExerciseSteps, kMostExerciseSteps));
}

void runPerformanceExercise(MainQueue& queue, const std::shared_ptr<CanvasViewCore>& canvas,
                            const nlohmann::json& arguments, McpToolCompletion done) {
    auto scenario = stringArgument(arguments, "scenario").value_or("mixed");
    // `done` is copied into the callback, not moved, because a start that fails is answered
    // through the same `done` below.
    auto answer = [done](Result<nlohmann::json> outcome) {
        if (!outcome) {
            done(mcpFail(outcome.error().message));
            return;
        }
        done(jsonAnswer(*outcome));
    };
    auto started = CanvasPerformanceExercise::start(canvas, queue, performanceExerciseSteps(arguments),
                                                    std::move(scenario), answer);
    // A refused start is answered here; otherwise the answer comes through the callback with the
    // run's outcome.
    if (!started) done(mcpFail(started.error().message));
}

McpResult<std::string> focusPerformanceItem(McpDocument& document, CanvasViewCore& canvas,
                                            const nlohmann::json& arguments) {
    auto item = TRY(requiredItem(document.model(), arguments));
    // A missing zoom counts as 1. The item was looked up first, so an unknown id leaves the view
    // where it is.
    canvas.focusPerformanceFrame(item.id, numberArgument(arguments, "zoom").value_or(1));
    return performanceStatus(document, canvas);
}

} // namespace

void registerCanvasPerformanceTool(McpToolRegistry& tools, MainQueue& queue) {
    // The handler keeps a reference to `queue`, which must therefore outlive the registered tool.
    tools.add("canvas_performance", [&queue](McpToolCall call, McpToolCompletion done) {
        McpDocument& document = *call.document;
        auto canvas = document.canvasCore();
        if (!canvas) {
            done(mcpFail("This document has no canvas to measure"));
            return;
        }
        auto action = stringArgument(call.arguments, "action").value_or("exercise");
        CanvasPerformance& recorder = canvas->performance();
        if (action == "start") {
            // A second start is refused before the recorder is touched, so the running recording
            // goes on undisturbed.
            if (recorder.enabled()) {
                done(mcpFail("Performance recording is already running"));
                return;
            }
            recorder.startFollowingDisplay();
            done(performanceStatus(document, *canvas));
        } else if (action == "stop") {
            // Stopped before the status is built, so "recording" and the reports describe the
            // recorder after the stop.
            recorder.stop();
            done(performanceStatus(document, *canvas));
        } else if (action == "status") {
            done(performanceStatus(document, *canvas));
        } else if (action == "focus") {
            done(focusPerformanceItem(document, *canvas, call.arguments));
        } else if (action == "exercise") {
            runPerformanceExercise(queue, canvas, call.arguments, std::move(done));
        } else {
            done(mcpFail("Unknown performance action"));
        }
    });
}

} // namespace morvex
