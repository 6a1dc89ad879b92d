#include "canvas/CanvasViewCore.h"
#include "mcp/CoreCanvasTools.h"
#include "tests/canvas/CanvasFakes.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// An open tab whose canvas core runs over a recorded widget side in a window.
class PerformanceCanvasDocument : public TestDocument {
  public:
    // The base class is built first, which is what makes model() usable here. The surface needs a
    // backing scale, as a canvas without one counts as not attached to a window.
    explicit PerformanceCanvasDocument(MainQueue& queue) : TestDocument(queue, "Board") {
        surface.backingScale = 1;
        canvas = CanvasViewCore::create(model(), queue, surface, hooks);
    }
    std::shared_ptr<CanvasViewCore> canvasCore() override { return canvas; }

    // The surface and hooks are declared before the canvas that is created with them, so they
    // exist first and the document lets go of the canvas before destroying them.
    RecordingSurface surface;
    CanvasViewHooks hooks;
    std::shared_ptr<CanvasViewCore> canvas;
};

class CanvasPerformanceToolTest : public testing::Test {
  protected:
    // The document takes its queue from the endpoint, so endpoint must stay declared before
    // document. Listing the document with the host and making it active gives calls without a
    // document id their target.
    CanvasPerformanceToolTest() : document(std::make_shared<PerformanceCanvasDocument>(endpoint.queue)) {
        endpoint.host.documents.push_back(document);
        endpoint.host.active = document;
        registerCoreCanvasTools(endpoint.server);
    }

    // The tool's result, once it answered; the loop runs until then.
    nlohmann::json call(nlohmann::json arguments) {
        nlohmann::json message = {
            {"jsonrpc", "2.0"},
            {"id", 7},
            {"method", "tools/call"},
            {"params", {{"name", "canvas_performance"}, {"arguments", std::move(arguments)}}}};
        std::optional<McpHttpResponse> response;
        endpoint.server.processHttp(localRequest("POST", "/mcp", message.dump()),
                                    [&](McpHttpResponse answer) { response = std::move(answer); });
        // At most 600 advances of 100 ms, that is 60 seconds of the queue's own time and not of
        // real waiting. The limit turns a tool that fails to answer into a test failure instead of
        // an endless loop.
        for (int i = 0; i < 600 && !response; ++i)
            endpoint.queue.advance(100ms);
        if (!response) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        return bodyOf(*response).value("result", nlohmann::json());
    }
    nlohmann::json answer(nlohmann::json arguments) {
        auto result = call(std::move(arguments));
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        if (!result.contains("content") || result["content"].empty()) return {};
        // Parsing without exceptions turns bad text into a discarded value, so the comparisons in
        // the test fail instead of the parser throwing.
        return nlohmann::json::parse(result["content"][0].value("text", ""), nullptr, false);
    }
    std::string failure(nlohmann::json arguments) {
        auto result = call(std::move(arguments));
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        // Falls back to empty text when there is no message, which then fails the comparison in
        // the test.
        return result.value("structuredContent", nlohmann::json::object()).value("message", "");
    }
    Uuid add(const CanvasNode& node) { return document->model().add(node, false).value_or(Uuid()); }
    CanvasNode frame(const std::string& title) {
        return CanvasNode::make(title, 0, 0, 300, 200, HTMLArtboardContent{"<main></main>", false, {}});
    }

    EndpointFixture endpoint;
    std::shared_ptr<PerformanceCanvasDocument> document;
};

TEST_F(CanvasPerformanceToolTest, ACallWithoutActionRunsTheDefaultExercise) {
    add(frame("Card"));
    auto result = answer(nlohmann::json::object());
    EXPECT_EQ(result["steps"], 180);
    EXPECT_EQ(result["scenario"], "mixed");
    EXPECT_EQ(result["itemCount"], 1);
    EXPECT_EQ(result["documentId"], document->model().documentID().toString());
    // The mixed scenario gives a third of its steps to panning: 180 / 3 = 60.
    EXPECT_EQ(result["timings"]["pan"]["count"], 60);
    // The exercise switches its recording off when done; otherwise the next start would be
    // refused.
    EXPECT_FALSE(document->canvas->performance().enabled());
}

TEST_F(CanvasPerformanceToolTest, ClampsTheExercisesSteps) {
    struct Case {
        nlohmann::json steps;
        int ran;
    };
    // Whole numbers are held between 6 and 1200, so 2 becomes 6 and 5000 becomes 1200. A fraction
    // or text is not rounded or read but replaced by the default of 180.
    const Case cases[] = {{2, 6}, {5000, 1200}, {12.5, 180}, {"12", 180}, {30, 30}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.steps.dump());
        auto result = answer({{"action", "exercise"}, {"steps", test.steps}, {"scenario", "overview"}});
        EXPECT_EQ(result["steps"], test.ran);
        // In the overview scenario each step is a pan, so the pan count equals the steps that ran
        // and confirms the number reported.
        EXPECT_EQ(result["timings"]["pan"]["count"], test.ran);
        EXPECT_EQ(result["scenario"], "overview");
    }
}

TEST_F(CanvasPerformanceToolTest, StartsAndStopsAManualRecording) {
    auto started = answer({{"action", "start"}});
    EXPECT_EQ(started["recording"], true);
    // Pins the number of resource entries, so adding or dropping one needs a change here.
    EXPECT_EQ(started["resources"].size(), 43u);
    EXPECT_TRUE(started.contains("timings") && started.contains("stutter"));
    EXPECT_EQ(started["documentId"], document->model().documentID().toString());

    // The two refusals have different wording, one from starting a recording and one from the
    // exercise, and neither ends the recording in progress.
    EXPECT_EQ(failure({{"action", "start"}}), "Performance recording is already running");
    EXPECT_EQ(failure({{"action", "exercise"}}), "A performance recording is already running");
    EXPECT_TRUE(document->canvas->performance().enabled()) << "the running recording is left alone";

    // One scroll made during the recording, so the counts after stopping must be exactly 1.
    document->canvas->scrollWheel(ScrollInput{0, 3, true, {}, {}});
    auto stopped = answer({{"action", "stop"}});
    EXPECT_EQ(stopped["recording"], false);
    EXPECT_EQ(stopped["stutter"]["cameraInputs"]["pan"], 1) << "stopping keeps the finished recording";
    EXPECT_EQ(stopped["timings"]["cameraPan"]["count"], 1);
    // Asking for the status after stopping still gives the finished timings.
    EXPECT_EQ(answer({{"action", "status"}})["timings"], stopped["timings"]);

    // Stopping again is not an error, and a new recording can start afterwards.
    EXPECT_EQ(answer({{"action", "stop"}})["recording"], false);
    EXPECT_EQ(answer({{"action", "start"}})["recording"], true);
}

TEST_F(CanvasPerformanceToolTest, FocusesAnItemOfTheSelectedPageAtAClampedZoom) {
    auto id = add(frame("Card"));
    struct Case {
        nlohmann::json zoom;
        double scale;
    };
    // Zoom is held between 0.1 and 4. Null leaves the argument out and must give 1; as it follows
    // the case that ends at 4, it also shows that the earlier scale is not kept.
    const Case cases[] = {{10, 4}, {nullptr, 1}, {0.5, 0.5}, {0.01, 0.1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.zoom.dump());
        nlohmann::json arguments = {{"action", "focus"}, {"itemId", id.toString()}};
        if (!test.zoom.is_null()) arguments["zoom"] = test.zoom;
        EXPECT_EQ(answer(arguments)["recording"], false);
        EXPECT_DOUBLE_EQ(document->canvas->camera().scale, test.scale);
    }

    // The new page becomes the selected one, so the id that worked above is now unknown although
    // the item still exists.
    document->model().addPage();
    EXPECT_EQ(failure({{"action", "focus"}, {"itemId", id.toString()}}), "Unknown itemId");
    EXPECT_EQ(failure({{"action", "focus"}, {"itemId", "not an id"}}), "Unknown itemId");
    EXPECT_EQ(failure({{"action", "focus"}}), "Missing itemId");
}

TEST_F(CanvasPerformanceToolTest, PassesTheExercisesRefusalsOn) {
    document->canvas->setApplicationActive(false, 3s);
    EXPECT_EQ(failure({{"action", "exercise"}}),
              "Bring the target canvas to the foreground before running a performance exercise.");
    // Made active again before the scale is taken away, so the second refusal has only the missing
    // window as its cause.
    document->canvas->setApplicationActive(true, 3s);
    document->surface.backingScale.reset();
    EXPECT_EQ(failure({{"action", "exercise"}}), "Canvas must be attached to a window");
}

TEST_F(CanvasPerformanceToolTest, KnowsOnlyItsFiveActionsAsWritten) {
    // Names are matched with their letter case. An empty action is refused as unknown, unlike one
    // left out, which runs the exercise.
    for (const char* action : {"Start", "record", ""}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(failure({{"action", action}}), "Unknown performance action");
    }
    EXPECT_FALSE(document->canvas->performance().enabled());
}

} // namespace
} // namespace morvex::test
