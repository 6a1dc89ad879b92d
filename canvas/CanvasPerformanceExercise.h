#pragma once

#include "canvas/CanvasCamera.h"
#include "document/CanvasGeometry.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "store/CanvasTool.h"

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

class CanvasViewCore;

// A paced, scripted camera exercise of one canvas while its recorder runs:
// one step every 1/60 s pans, zooms, selects or drags a frame through the
// canvas's own handlers, then reads the resource counters. It answers the
// step count, the coverage it saw, the counters and both recorder reports,
// and puts the camera, selection and tool back afterwards. Between steps the
// main loop is free, so what the person does meanwhile is measured with it.
//
// It keeps itself alive until it has answered. Main thread only.
class CanvasPerformanceExercise : public std::enable_shared_from_this<CanvasPerformanceExercise> {
    struct Passkey {};

  public:
    using Completion = std::function<void(Result<nlohmann::json>)>;

    static constexpr std::chrono::microseconds kStepInterval{16'667};
    static constexpr std::chrono::milliseconds kFinalPause{320};
    // Scenario names; any other text runs the mixed cycle.
    static constexpr const char* kOverview = "overview";
    static constexpr const char* kDetail = "detail";
    static constexpr const char* kViewport = "viewport";
    static constexpr const char* kComponents = "components";

    // Checks that the canvas can be exercised and starts the run; `done` is
    // called exactly once, on a later turn of the loop, unless the start
    // checks fail, which change nothing and are answered here instead.
    static Result<std::shared_ptr<CanvasPerformanceExercise>>
    start(const std::shared_ptr<CanvasViewCore>& canvas, MainQueue& queue, int steps, std::string scenario,
          Completion done);
    CanvasPerformanceExercise(Passkey, const std::shared_ptr<CanvasViewCore>& canvas, MainQueue& queue,
                              int steps, std::string scenario, Completion done);

    // Ends the run at once: the recording stops, the canvas is put back and
    // the completion gets a cancellation error. Nothing once it has answered.
    void cancel();

  private:
    void setUp(CanvasViewCore& canvas);
    void runStep();
    void performStep(CanvasViewCore& canvas, int step);
    void dragTitleBar(CanvasViewCore& canvas, const Uuid& id);
    void noteCounters(const nlohmann::json& counters, const CanvasViewCore& canvas);
    void pace(std::chrono::steady_clock::time_point stepStart);
    void finishAfterPause();
    // None while the run may go on; else why it must stop.
    std::optional<Error> interruption(CanvasViewCore& canvas, bool afterPause) const;
    nlohmann::json result(CanvasViewCore& canvas) const;
    void finish(Result<nlohmann::json> outcome);
    void cleanUp();

    std::weak_ptr<CanvasViewCore> m_canvas;
    MainQueue& m_queue;
    int m_steps;
    std::string m_scenario;
    Completion m_done;
    bool m_panOnly = false;
    bool m_cyclesWithoutSelection = false;

    Uuid m_documentID;
    CanvasTool m_savedTool = CanvasTool::select;
    std::set<Uuid> m_savedSelection;
    CanvasCamera m_savedCamera;
    std::chrono::steady_clock::time_point m_startedAt;
    int m_startingBrowserLoads = 0;
    double m_startingZoom = 1;
    CanvasPoint m_centre;
    std::vector<Uuid> m_targets;

    int m_nextStep = 0;
    std::int64_t m_maxLiveViews = 0;
    std::int64_t m_missingDetailedViews = 0;
    std::int64_t m_uncoveredLoadingViews = 0;
    std::int64_t m_componentCoverageGaps = 0;
    Timer m_wait;
};

} // namespace morvex
