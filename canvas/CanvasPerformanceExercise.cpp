/*
 * Drives a canvas through a fixed script of scrolls, zooms, selections and title bar drags while
 * its performance recorder runs, then answers with a JSON result or an error. start() checks the
 * canvas, saves its state and posts the first step; each step checks for interruption, acts,
 * samples counters and posts the next one. After the last step a pause lets trailing frames arrive
 * before the result is built. Success, interruption and cancellation all pass through finish(),
 * which restores the canvas before answering. One timer member holds whichever step or pause is
 * pending.
 */
#include "canvas/CanvasPerformanceExercise.h"

#include "canvas/CanvasViewCore.h"
#include "canvas/PreviewResourceCounts.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <cmath>

namespace morvex {
namespace {

constexpr const char* kExerciseInterrupted = "Performance exercise interrupted";
// Must stay a multiple of six for the refocus in performStep() to land on the first pan of a
// cycle.
constexpr int kExerciseFocusEverySteps = 60;
constexpr int kExercisePanTurnSteps = 30;
constexpr double kExerciseZoomStep = 1.08;

// The name the page editor knows a canvas tool by; none for the comment
// tool, which the canvas cannot be switched back to.
std::optional<std::string_view> exerciseEditorTool(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::select:
        return "move";
    case CanvasTool::text:
        return "text";
    case CanvasTool::frame:
        return "frame";
    case CanvasTool::shape:
        return "shape";
    case CanvasTool::comment:
        return std::nullopt;
    }
    return std::nullopt;
}

// A scroll of the trackpad in the deltas' usual sense (content follows the
// fingers: positive moves it down and right), in GDK's directions.
ScrollInput exerciseScroll(double vertical, double horizontal, CanvasPoint location) {
    // Both deltas change sign: a vertical 24 and horizontal 36 become dy -24 and dx -36.
    ScrollInput scroll;
    scroll.dx = -horizontal;
    scroll.dy = -vertical;
    scroll.location = location;
    return scroll;
}

std::int64_t exerciseCounter(const nlohmann::json& counters, const char* key) {
    // A counter that is absent or not an integer reads as zero, so it adds nothing to the totals.
    auto found = counters.find(key);
    return found != counters.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

double exerciseMilliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

Result<std::shared_ptr<CanvasPerformanceExercise>>
CanvasPerformanceExercise::start(const std::shared_ptr<CanvasViewCore>& canvas, MainQueue& queue, int steps,
                                 std::string scenario, Completion done) {
    if (steps < 0) return fail("A performance exercise needs zero or more steps.");
    if (canvas->applicationActivity() != ApplicationActivity::active || !canvas->isDocumentPresented())
        return fail("Bring the target canvas to the foreground before running a performance exercise.");
    if (!canvas->windowBackingScale()) return fail("Canvas must be attached to a window");
    // The recorder is shared with the canvas, and starting it again would discard the data of the
    // recording in progress.
    if (canvas->performance().enabled()) return fail("A performance recording is already running");
    auto exercise = std::make_shared<CanvasPerformanceExercise>(Passkey{}, canvas, queue, steps,
                                                                std::move(scenario), std::move(done));
    // Runs before start() returns, so the recorder is already on and the view may already have
    // moved when the caller gets the exercise.
    exercise->setUp(*canvas);
    // Even a zero delay goes through the queue, which keeps the completion from being called
    // inside start(). The callback owns a reference that keeps the exercise alive while it waits.
    exercise->m_wait = queue.postAfter(std::chrono::milliseconds(0), [self = exercise] { self->runStep(); });
    return exercise;
}

CanvasPerformanceExercise::CanvasPerformanceExercise(Passkey, const std::shared_ptr<CanvasViewCore>& canvas,
                                                     MainQueue& queue, int steps, std::string scenario,
                                                     Completion done)
    : m_canvas(canvas), m_queue(queue), m_steps(steps), m_scenario(std::move(scenario)),
      m_done(std::move(done)) {}

// Saves the tool, selection and camera before anything alters them, since cleanUp() restores from
// these copies. The recorder starts before the view is fitted or focused, so that work falls
// inside the recording.
void CanvasPerformanceExercise::setUp(CanvasViewCore& canvas) {
    const CanvasModel& model = canvas.model();
    m_documentID = model.documentID();
    m_savedTool = canvas.activeTool();
    m_savedSelection = canvas.selectedNodeIDs();
    m_savedCamera = canvas.camera();
    m_panOnly = m_scenario == kOverview || m_scenario == kDetail;
    m_cyclesWithoutSelection = m_scenario == kViewport;
    bool clearsSelection = m_panOnly || m_scenario == kViewport;
    // Only the components scenario filters the items. The list is taken once, so items added
    // during the run are not visited.
    for (const auto& item : model.items())
        if (m_scenario != kComponents || isComponent(item)) m_targets.push_back(item.id);

    m_startingBrowserLoads = canvas.componentBrowserCreationCount();
    m_startedAt = m_queue.now();
    canvas.performance().startFollowingDisplay();
    // The comment tool cannot be restored afterwards, so it is left alone.
    if (exerciseEditorTool(m_savedTool)) canvas.acceptEditorTool("move");
    if (clearsSelection) canvas.setCanvasSelection({});
    if (m_scenario == kOverview)
        canvas.fitAll();
    else if (m_scenario == kDetail && !m_targets.empty())
        canvas.focusPerformanceFrame(m_targets.front(), 1);
    // Read after fitting or focusing, so this is the zoom the steps start from and not the
    // person's saved zoom.
    m_startingZoom = canvas.camera().scale;
    CanvasRect viewport = canvas.visibleViewport();
    m_centre = {viewport.x + viewport.width / 2, viewport.y + viewport.height / 2};
}

// A run may go on only while the same document is shown in an active application and the recorder
// is still on. A changed document has its own message during the steps, but gives the general one
// after the final pause.
std::optional<Error> CanvasPerformanceExercise::interruption(CanvasViewCore& canvas, bool afterPause) const {
    bool documentChanged = canvas.model().documentID() != m_documentID;
    if (documentChanged && !afterPause) return Error{"Document changed during exercise", {}};
    if (documentChanged || !canvas.performance().enabled() ||
        canvas.applicationActivity() != ApplicationActivity::active || !canvas.isDocumentPresented())
        return Error{kExerciseInterrupted, {}};
    return std::nullopt;
}

void CanvasPerformanceExercise::runStep() {
    auto canvas = m_canvas.lock();
    if (!canvas) {
        finish(fail(kExerciseInterrupted));
        return;
    }
    if (m_nextStep >= m_steps) {
        // The 320 ms pause outlasts the recorder's 300 ms settling window, so frames that settle
        // after the last input still reach the report. A run of zero steps comes straight here.
        m_wait = m_queue.postAfter(kFinalPause, [self = shared_from_this()] { self->finishAfterPause(); });
        return;
    }
    if (auto stop = interruption(*canvas, false)) {
        finish(std::unexpected(*stop));
        return;
    }
    int step = m_nextStep++;
    auto stepStart = m_queue.now();
    performStep(*canvas, step);
    noteCounters(previewResourceCounts(*canvas), *canvas);
    // Pan is the default: it covers the pan-only scenarios and steps 0 and 1 of the six-step
    // cycle. The cases below must match the actions in performStep().
    const char* sample = "pan";
    if (!m_panOnly) {
        switch (step % 6) {
        case 2:
        case 3:
            sample = "zoom";
            break;
        case 4:
            sample = m_cyclesWithoutSelection ? "idle" : "select";
            break;
        case 5:
            sample = m_cyclesWithoutSelection ? "idle" : "drag";
            break;
        default:
            break;
        }
    }
    // The time includes reading the resource counters as well as the action itself.
    canvas->performance().record(sample, exerciseMilliseconds(m_queue.now() - stepStart));
    pace(stepStart);
}

void CanvasPerformanceExercise::performStep(CanvasViewCore& canvas, int step) {
    auto targetCount = static_cast<int>(m_targets.size());
    // Jumps to another item every 60 steps, seven places on. With ten targets, steps 0, 60, 120
    // and 180 focus items 0, 7, 4 and 1. The step then carries on to its normal pan.
    if (m_scenario == kViewport && step % kExerciseFocusEverySteps == 0 && targetCount > 0)
        canvas.focusPerformanceFrame(
            m_targets[static_cast<std::size_t>((step / kExerciseFocusEverySteps * 7) % targetCount)], 1);
    if (m_panOnly) {
        // Steps 0 to 29 scroll one way and steps 30 to 59 undo them, so the view swings around its
        // starting place and does not drift off.
        double direction = (step / kExercisePanTurnSteps) % 2 == 0 ? 1 : -1;
        canvas.scrollWheel(exerciseScroll(8 * direction, 24 * direction, m_centre));
        return;
    }
    // Dividing by six gives the select and drag steps of one cycle the same item: steps 4 and 5
    // use item 0, steps 10 and 11 item 1, wrapping at the end of the list. With no targets the
    // pointer is null and both steps do nothing.
    const Uuid* target =
        targetCount > 0 ? &m_targets[static_cast<std::size_t>((step / 6) % targetCount)] : nullptr;
    switch (step % 6) {
    case 0:
        // The vertical parts of this step and the next cancel, while the horizontal ones add up to
        // 72 per cycle, so the mixed run moves steadily sideways.
        canvas.scrollWheel(exerciseScroll(24, 36, m_centre));
        break;
    case 1:
        canvas.scrollWheel(exerciseScroll(-24, 36, m_centre));
        break;
    case 2:
        canvas.zoom(kExerciseZoomStep, m_centre);
        break;
    case 3:
        // The inverse factor about the same point undoes the previous step, so zoom does not build
        // up over the cycles.
        canvas.zoom(1 / kExerciseZoomStep, m_centre);
        break;
    case 4:
        if (!m_cyclesWithoutSelection && target) canvas.selectFrame(*target);
        break;
    case 5:
        if (!m_cyclesWithoutSelection && target) dragTitleBar(canvas, *target);
        break;
    default:
        break;
    }
}

// GTK cannot make pointer events, so the drag goes to what the frame view
// would report of one: the frame pulled 24 points right and 16 down by its
// title bar, then back to where it was pressed. It ends where it started, so
// the document is never edited.
void CanvasPerformanceExercise::dragTitleBar(CanvasViewCore& canvas, const Uuid& id) {
    auto view = canvas.performanceFrame(id);
    if (!view) return;
    const FrameViewCallbacks& callbacks = view->callbacks;
    // An unset callback counts as permission; only one that answers false prevents the drag.
    if (callbacks.canBeginWorkspaceInteraction && !callbacks.canBeginWorkspaceInteraction()) return;
    if (!callbacks.onInteractionPreview) return;
    CanvasRect pressed = view->frame();
    CanvasRect pulled = pressed;
    pulled.x += 24;
    // Canvas y grows upwards, so moving down means subtracting.
    pulled.y -= 16;
    callbacks.onInteractionPreview(CanvasInteraction::Kind::move, pulled);
    callbacks.onInteractionPreview(CanvasInteraction::Kind::move, pressed);
    // Passing no kind and no rectangle follows the return to the pressed frame, so no moved
    // rectangle is the last one reported.
    callbacks.onInteractionPreview(std::nullopt, std::nullopt);
}

// Live views are kept as a peak, while the other three are sums over the steps: one frame lacking
// its artboard for five steps adds 5, not 1.
void CanvasPerformanceExercise::noteCounters(const nlohmann::json& counters, const CanvasViewCore& canvas) {
    m_maxLiveViews = std::max(m_maxLiveViews, exerciseCounter(counters, "liveViews"));
    for (const auto& id : canvas.viewportLiveFrameIDs())
        if (!canvas.artboards().contains(id)) ++m_missingDetailedViews;
    m_uncoveredLoadingViews += exerciseCounter(counters, "uncoveredLoadingComponentViews");
    m_componentCoverageGaps += exerciseCounter(counters, "missingVisibleComponentImages");
}

void CanvasPerformanceExercise::pace(std::chrono::steady_clock::time_point stepStart) {
    auto wait = stepStart + kStepInterval - m_queue.now();
    // A step that overran only yields, so other work of the loop runs between steps.
    auto delay =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, std::chrono::steady_clock::duration{}));
    m_wait = m_queue.postAfter(delay, [self = shared_from_this()] { self->runStep(); });
}

void CanvasPerformanceExercise::finishAfterPause() {
    auto canvas = m_canvas.lock();
    if (!canvas) {
        finish(fail(kExerciseInterrupted));
        return;
    }
    if (auto stop = interruption(*canvas, true)) {
        finish(std::unexpected(*stop));
        return;
    }
    // The result is built before finish() runs, while the recorder and camera are still as the
    // exercise left them.
    finish(result(*canvas));
}

nlohmann::json CanvasPerformanceExercise::result(CanvasViewCore& canvas) const {
    return {
        {"durationMs", exerciseMilliseconds(m_queue.now() - m_startedAt)},
        {"documentId", canvas.model().documentID().toString()},
        {"itemCount", canvas.model().selectedItemCount()},
        {"steps", m_steps},
        {"scenario", m_scenario},
        {"startingZoom", m_startingZoom},
        {"maxLiveViews", m_maxLiveViews},
        {"missingDetailedViews", m_missingDetailedViews},
        {"uncoveredLoadingViews", m_uncoveredLoadingViews},
        {"componentCoverageGaps", m_componentCoverageGaps},
        {"componentBrowserLoadsDuringExercise",
         canvas.componentBrowserCreationCount() - m_startingBrowserLoads},
        {"resources", previewResourceCounts(canvas)},
        {"timings", canvas.performance().report()},
        {"stutter", canvas.performance().stutterReport()},
    };
}

void CanvasPerformanceExercise::cancel() {
    finish(fail("Performance exercise cancelled", "cancelled"));
}

void CanvasPerformanceExercise::finish(Result<nlohmann::json> outcome) {
    // An empty completion means the run has already answered, which makes a late cancel()
    // harmless.
    if (!m_done) return;
    m_wait.cancel();
    // The canvas is restored before the completion runs, so the caller sees it in its earlier
    // state and may start another exercise from there.
    cleanUp();
    auto done = std::move(m_done);
    // Cleared before the call, so a completion that calls cancel() cannot be answered twice. A
    // moved-from function is not guaranteed to be empty, hence the explicit reset.
    m_done = nullptr;
    done(std::move(outcome));
}

void CanvasPerformanceExercise::cleanUp() {
    auto canvas = m_canvas.lock();
    if (!canvas) return;
    // Comes first so that restoring the camera and selection is not recorded, and applies even
    // when the document has changed.
    canvas->performance().stop();
    // Another document in the tab has a camera and selection of its own.
    if (canvas->model().documentID() != m_documentID) return;
    canvas->setCamera(m_savedCamera);
    canvas->reload();
    canvas->setCanvasSelection(m_savedSelection);
    if (auto tool = exerciseEditorTool(m_savedTool)) canvas->acceptEditorTool(*tool);
}

} // namespace morvex
