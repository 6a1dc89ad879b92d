/*
 * Runs scripted performance exercises on a fixture canvas, with a queue whose time the tests move
 * forward by hand. A start either fails at once or leads to one later answer, which the fixture
 * stores and counts. The tests then compare that answer with the core's recorder, camera,
 * selection and tool. A test that starts several runs must set the count back to 0 before each,
 * because the wait ends as soon as the count is not 0.
 */
#include "canvas/CanvasPerformanceExercise.h"

#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

class CanvasPerformanceExerciseTest : public CanvasCoreTest {
  protected:
    // A backing scale is what makes the canvas count as attached to a window; the "no window" case
    // takes it away.
    CanvasPerformanceExerciseTest() { surface.backingScale = 1; }

    // The returned result tells whether the run started. A refused start does not call the
    // callback, so refusals are read from here and outcomes from the stored answer.
    Result<std::shared_ptr<CanvasPerformanceExercise>> begin(int steps, std::string scenario) {
        return CanvasPerformanceExercise::start(core, queue, steps, std::move(scenario),
                                                [this](Result<nlohmann::json> outcome) {
                                                    ++answers;
                                                    answer = std::move(outcome);
                                                });
    }
    // Runs the loop until the exercise answers, a minute at most.
    void runUntilAnswered() {
        // 600 advances of 100 ms make the minute, in queue time rather than real time.
        for (int i = 0; i < 600 && answers == 0; ++i)
            queue.advance(100ms);
        // A failed assertion leaves this helper alone, and the calling test goes on.
        ASSERT_EQ(answers, 1);
    }
    // A name without samples counts as 0, so a scenario that skips a kind of step can be compared
    // like the others.
    std::size_t samplesOf(const std::string& name) const {
        auto found = core->performance().samples().find(name);
        return found == core->performance().samples().end() ? 0 : found->second.size();
    }

    int answers = 0;
    // The optional tells whether an answer came, and the result inside tells whether it was a
    // success. One dereference tests the outcome and two reach the JSON.
    std::optional<Result<nlohmann::json>> answer;
};

TEST_F(CanvasPerformanceExerciseTest, RefusesToStartWithoutChangingAnything) {
    struct Case {
        const char* name;
        // Each case brings about its obstacle and then takes it away, so the next one is refused
        // for its own reason.
        std::function<void()> arrange;
        std::function<void()> undo;
        int steps;
        std::string message;
    };
    const std::string foreground =
        "Bring the target canvas to the foreground before running a performance exercise.";
    const Case cases[] = {
        {"application in the background", [&] { core->setApplicationActive(false, 3s); },
         [&] { core->setApplicationActive(true, 3s); }, 6, foreground},
        {"tab hidden", [&] { core->setDocumentPresented(false); }, [&] { core->setDocumentPresented(true); },
         6, foreground},
        {"no window", [&] { surface.backingScale.reset(); }, [&] { surface.backingScale = 1; }, 6,
         "Canvas must be attached to a window"},
        {"recording running", [&] { core->performance().start(); }, [&] { core->performance().stop(); }, 6,
         "A performance recording is already running"},
        {"negative steps", [] {}, [] {}, -1, "A performance exercise needs zero or more steps."},
    };
    add(webNode("Site", 10, 10, 300, 200));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.arrange();
        // Read after the obstacle is in place, since one case has a recording running that the
        // refusal must not stop.
        bool wasRecording = core->performance().enabled();
        CanvasCamera camera = core->camera();
        auto started = begin(test.steps, "overview");
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, test.message);
        EXPECT_EQ(core->performance().enabled(), wasRecording);
        EXPECT_EQ(core->camera(), camera);
        // Time moves on to show that a refused run has left nothing waiting on the queue.
        queue.advance(2s);
        EXPECT_EQ(answers, 0);
        test.undo();
    }
}

TEST_F(CanvasPerformanceExerciseTest, ZeroStepsRecordsAndAnswersAfterItsPause) {
    auto started = begin(0, "mixed");
    ASSERT_TRUE(started);
    EXPECT_TRUE(core->performance().enabled());
    // 300 ms falls just short of the 320 ms pause, so an answer by now would be too early.
    queue.advance(300ms);
    EXPECT_EQ(answers, 0) << "the run ends with a pause of 0.32 s";
    runUntilAnswered();
    ASSERT_TRUE(*answer) << answer->error().message;
    const nlohmann::json& result = **answer;
    for (const char* key :
         {"durationMs", "documentId", "itemCount", "steps", "scenario", "startingZoom", "maxLiveViews",
          "missingDetailedViews", "uncoveredLoadingViews", "componentCoverageGaps",
          "componentBrowserLoadsDuringExercise", "resources", "timings", "stutter"})
        EXPECT_TRUE(result.contains(key)) << key;
    // The fourteen keys above are all present, so this size rules out extra ones.
    EXPECT_EQ(result.size(), 14u);
    EXPECT_EQ(result["steps"], 0);
    EXPECT_EQ(result["documentId"], model.documentID().toString());
    for (const char* key :
         {"maxLiveViews", "missingDetailedViews", "uncoveredLoadingViews", "componentCoverageGaps"})
        EXPECT_EQ(result[key], 0) << key;
    EXPECT_EQ(result["resources"].size(), 43u);
    EXPECT_FALSE(core->performance().enabled());
}

TEST_F(CanvasPerformanceExerciseTest, RecordsOneSampleAStepUnderItsScenariosNames) {
    struct Case {
        std::string scenario;
        // Each row adds up to the 12 steps: mixed has 4 + 4 + 2 + 2, and viewport replaces
        // selecting and dragging with 4 idle steps. An unknown name gets the mixed pattern, yet
        // the answer repeats the name as given.
        std::size_t pan, zoom, select, drag, idle;
    };
    const Case cases[] = {
        {"mixed", 4, 4, 2, 2, 0},     {"components", 4, 4, 2, 2, 0}, {"viewport", 4, 4, 0, 0, 4},
        {"overview", 12, 0, 0, 0, 0}, {"detail", 12, 0, 0, 0, 0},    {"anything else", 4, 4, 2, 2, 0},
    };
    add(webNode("Site", 10, 10, 300, 200));
    add(storyNode("Button", 400, 10, 300, 200));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.scenario);
        answers = 0;
        ASSERT_TRUE(begin(12, test.scenario));
        runUntilAnswered();
        ASSERT_TRUE(*answer) << answer->error().message;
        EXPECT_EQ(samplesOf("pan"), test.pan);
        EXPECT_EQ(samplesOf("zoom"), test.zoom);
        EXPECT_EQ(samplesOf("select"), test.select);
        EXPECT_EQ(samplesOf("drag"), test.drag);
        EXPECT_EQ(samplesOf("idle"), test.idle);
        EXPECT_EQ((**answer)["scenario"], test.scenario);
        EXPECT_EQ((**answer)["itemCount"], 2);
        EXPECT_GE((**answer)["maxLiveViews"].get<int>(), 1);
    }
}

TEST_F(CanvasPerformanceExerciseTest, PacesStepsAtSixtyASecond) {
    ASSERT_TRUE(begin(60, "overview"));
    queue.advance(500ms);
    // Half a second at 60 steps a second is 30; the tolerance of 1 allows for a step that falls on
    // the boundary.
    EXPECT_NEAR(double(samplesOf("pan")), 30, 1);
    runUntilAnswered();
    EXPECT_EQ(core->performance().cameraInputCounts().at("pan"), 60);
    // 60 steps take 1000 ms and the closing pause 320, so the run lasts at least 1320 ms.
    EXPECT_GE((**answer)["durationMs"].get<double>(), 60 * 1000.0 / 60 + 320);
}

TEST_F(CanvasPerformanceExerciseTest, PutsCameraSelectionAndToolBack) {
    auto first = add(webNode("Site", 10, 10, 300, 200));
    add(webNode("Other", 400, 10, 300, 200));
    core->setCanvasSelection({first});
    core->acceptEditorTool("text");
    CanvasCamera camera = core->camera();
    ASSERT_TRUE(begin(24, "viewport"));
    // 24 steps take 400 ms, so 50 ms is well inside the run, where its temporary selection and
    // tool can be seen.
    queue.advance(50ms);
    EXPECT_TRUE(core->selectedNodeIDs().empty()) << "the viewport scenario starts with nothing selected";
    EXPECT_EQ(core->activeTool(), CanvasTool::select);
    runUntilAnswered();
    ASSERT_TRUE(*answer);
    EXPECT_EQ(core->camera(), camera);
    EXPECT_EQ(core->selectedNodeIDs(), std::set<Uuid>{first});
    EXPECT_EQ(core->activeTool(), CanvasTool::text);
}

TEST_F(CanvasPerformanceExerciseTest, StopsWhenTheCanvasLeavesTheForegroundOrItsDocument) {
    struct Case {
        const char* name;
        std::function<void()> interrupt;
        std::function<void()> undo;
        std::string message;
        // Whether the old camera comes back. It belongs to the old document, so a run that ends
        // because the document was replaced leaves the new one's camera alone.
        bool restored;
    };
    const Case cases[] = {
        {"application deactivated", [&] { core->setApplicationActive(false, 3s); },
         [&] { core->setApplicationActive(true, 3s); }, "Performance exercise interrupted", true},
        {"recording stopped", [&] { core->performance().stop(); }, [] {}, "Performance exercise interrupted",
         true},
        {"another document", [&] { model.replace("Other"); }, [] {}, "Document changed during exercise",
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        add(webNode("Site", 10, 10, 300, 200));
        CanvasCamera camera = core->camera();
        answers = 0;
        ASSERT_TRUE(begin(120, "mixed"));
        // 120 steps take 2 seconds, so the interruption lands early in the run.
        queue.advance(100ms);
        test.interrupt();
        runUntilAnswered();
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error().message, test.message);
        EXPECT_FALSE(core->performance().enabled());
        // Compared with the flag in both directions: a camera put back into another document fails
        // just like one not put back after an interruption.
        EXPECT_EQ(core->camera() == camera, test.restored);
        EXPECT_FALSE(core->performance().samples().empty()) << "the data so far stays for the reports";
        test.undo();
        // Sets the camera for the next round, as the case with another document does not put it
        // back.
        core->setCamera(camera);
    }
}

TEST_F(CanvasPerformanceExerciseTest, CancellingAnswersOnceAndPutsTheCanvasBack) {
    add(webNode("Site", 10, 10, 300, 200));
    CanvasCamera camera = core->camera();
    auto started = begin(120, "overview");
    ASSERT_TRUE(started);
    queue.advance(100ms);
    (*started)->cancel();
    (*started)->cancel();
    // The answer comes within the first cancel, before the queue moves again, and the second adds
    // none.
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer->error().code, "cancelled");
    EXPECT_EQ(core->camera(), camera);
    // Five seconds outlast the 2.32 seconds of the whole run, so a step or closing pause left on
    // the queue would show up as a second answer.
    queue.advance(5s);
    EXPECT_EQ(answers, 1);
}

} // namespace
} // namespace morvex::test
