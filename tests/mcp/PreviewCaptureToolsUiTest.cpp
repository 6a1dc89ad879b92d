/*
 * Sends capture requests through the endpoint and checks the screenshots and diagnostics that real
 * rendering gives. Each test places an item on the board, calls a tool by name, and takes the
 * answer apart with block and errorMessage. Because a capture needs the main loop as well as the
 * endpoint's queue, the fixture has its own call, which keeps both running until the response is
 * there.
 */
#include "document/CanvasModel.h"
#include "mcp/McpServer.h"
#include "mcp/tools/PreviewCaptureTools.h"
#include "platform/Base64.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/preview/CaptureWindow.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"

namespace morvex::test {
namespace {

// The capture tools over the endpoint, rendering in a shown window.
class PreviewCaptureToolsTest : public CaptureWindowTest {
  protected:
    void SetUp() override {
        CaptureWindowTest::SetUp();
        document = endpoint.host.open(endpoint.queue, "Board");
        // The tools go into the server's registry before any test sends a call, and they render
        // through the exporter inherited from the window fixture.
        registerPreviewCaptureTools(endpoint.server.tools(), {m_exporter, {}});
    }

    // A refused item fails the test but still yields an id, so the helper can be used inside
    // expressions.
    Uuid add(CanvasNode item) {
        auto id = document->model().add(std::move(item), false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid());
    }

    // Sends the call and runs the main loop until the endpoint answers; the
    // "result" of the answer. `meanwhile` runs once the call is under way.
    nlohmann::json call(const std::string& tool, nlohmann::json arguments,
                        const std::function<void()>& meanwhile = {}) {
        nlohmann::json message = {{"jsonrpc", "2.0"},
                                  {"id", 7},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
        std::optional<McpHttpResponse> answer;
        endpoint.server.processHttp(localRequest("POST", "/mcp", message.dump()),
                                    [&](McpHttpResponse response) { answer = std::move(response); });
        // Runs after the request was handed over and before the main loop turns, which lets a test
        // change an item between the start of a capture and its result.
        if (meanwhile) meanwhile();
        // The queue is drained from within the loop's condition: the rendering advances with the
        // main loop, while work posted to the endpoint's queue waits for runPending. Waiting on
        // one of them alone could leave the answer stuck.
        EXPECT_TRUE(runMainLoopUntil([&] {
            endpoint.queue.runPending();
            return answer.has_value();
        }));
        if (!answer) return {};
        return bodyOf(*answer).value("result", nlohmann::json());
    }

    // Gives the first block of the wanted type, or null if there is none.
    static nlohmann::json block(const nlohmann::json& result, const std::string& type) {
        for (const auto& entry : result.value("content", nlohmann::json::array()))
            if (entry.value("type", "") == type) return entry;
        return {};
    }
    // A failure's text block holds its payload as JSON, so the message has to be parsed out of it.
    static std::string errorMessage(const nlohmann::json& result) {
        auto text = block(result, "text").value("text", "");
        return nlohmann::json::parse(text, nullptr, false).value("message", text);
    }

    EndpointFixture endpoint;
    std::shared_ptr<TestDocument> document;
};

// The script in the address would loop forever if it ran, so getting an answer at all shows that
// the page was not loaded.
TEST_F(PreviewCaptureToolsTest, AScreenshotOfAWebPageWhoseAddressRunsAScriptAnswersWhyAtOnce) {
    // Placed as a file or a peer would place it: the tool itself refuses the address.
    Uuid id = add(CanvasNode::make("Busy", 0, 0, 300, 200, WebPageContent{"javascript:while(true){}"}));
    auto result = call("canvas_get_screenshot", {{"itemId", id.toString()}});
    // The dump is cut to 2000 characters because an unexpected success would print a whole base64
    // picture.
    EXPECT_TRUE(result.value("isError", false)) << result.dump().substr(0, 2000);
    EXPECT_EQ(errorMessage(result), "Web pages load only http and https addresses, not “javascript:” ones.");
}

TEST_F(PreviewCaptureToolsTest, AScreenshotComesBackAsAPNGImageBlock) {
    Uuid id = add(redSquareFrame("Square", 0, 0, 300, 200));
    auto result = call("canvas_get_screenshot", {{"itemId", id.toString()}, {"scale", 0.5}});
    ASSERT_FALSE(result.value("isError", false)) << result.dump().substr(0, 2000);

    auto image = block(result, "image");
    EXPECT_EQ(image.value("mimeType", ""), "image/png");
    auto bytes = base64Decode(image.value("data", ""));
    ASSERT_TRUE(bytes);
    // Written to a file first, since the decoder reads from a path; the saved picture can also be
    // looked at after a failure.
    auto file =
        saveArtifact("capture-tool-screenshot.png", std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    auto decoded = decodePNGFile(file, 10, 10);
    ASSERT_TRUE(decoded);
    // The frame is 300 by 200 and the scale 0.5, which gives 150 by 100 pixels. The text block
    // must report the same size as the decoded picture.
    EXPECT_EQ(decoded->width, 150);
    EXPECT_EQ(decoded->height, 100);
    EXPECT_GT(decoded->r, 200) << "the red square";

    auto text = nlohmann::json::parse(block(result, "text").value("text", ""));
    EXPECT_EQ(text["itemId"], id.toString());
    EXPECT_EQ(text["width"], 150);
    EXPECT_EQ(text["height"], 100);
    // Null says that the whole frame was captured, as the call named no node.
    EXPECT_TRUE(text["nodeId"].is_null());
    EXPECT_FALSE(text.contains("imageBase64")) << "the picture travels only as the image block";
}

TEST_F(PreviewCaptureToolsTest, RequestsThatCannotBeCapturedAreRefusedBeforeRendering) {
    Uuid frame = add(redSquareFrame("Square", 0, 0, 300, 200));
    // Nothing needs to serve this address: the request is refused for the kind of item before the
    // story would be loaded.
    Uuid story = add(CanvasNode::make(
        "Button", 400, 0, 300, 200,
        StoryArtboardContent{"http://127.0.0.1:1", "button--primary", {}, {}, std::nullopt}));
    struct Case {
        const char* name;
        std::string tool;
        nlohmann::json arguments;
        std::string message;
    };
    // One message covers the three options, so a row proves that its value is refused, not which
    // option the tool objected to.
    const std::string validation =
        "waitMilliseconds must be 0–10000, timeoutSeconds 0.1–30, and waitForSelector "
        "a nonempty CSS selector of at most 2000 characters.";
    // The values lie just past the limits: 10001 against 10000 milliseconds, 0.05 against 0.1
    // seconds, and a selector of two spaces, which counts as empty. These rows use a frame that
    // exists, leaving the option as the sole reason to refuse. A malformed id and a well-formed
    // but unused one get the same answer.
    const Case cases[] = {
        {"no item", "canvas_get_screenshot", nlohmann::json::object(), "Missing itemId"},
        {"not a UUID", "canvas_get_screenshot", {{"itemId", "frame"}}, "Unknown itemId"},
        {"no such item",
         "canvas_get_preview_diagnostics",
         {{"itemId", Uuid::random().toString()}},
         "Unknown itemId"},
        {"delay too long",
         "canvas_get_screenshot",
         {{"itemId", frame.toString()}, {"waitMilliseconds", 10001}},
         validation},
        {"timeout too short",
         "canvas_get_preview_diagnostics",
         {{"itemId", frame.toString()}, {"timeoutSeconds", 0.05}},
         validation},
        {"blank selector",
         "canvas_get_screenshot",
         {{"itemId", frame.toString()}, {"waitForSelector", "  "}},
         validation},
        {"node of a story",
         "canvas_get_screenshot",
         {{"itemId", story.toString()}, {"nodeId", "n1"}},
         "Node screenshots require an HTML frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = call(c.tool, c.arguments);
        EXPECT_TRUE(result.value("isError", false));
        EXPECT_EQ(errorMessage(result), c.message);
    }
}

// A new title is enough to count as a change. The rename comes in through `meanwhile`, after the
// request was accepted, so the tool has to notice it when the capture ends and answer with an
// error in place of the picture.
TEST_F(PreviewCaptureToolsTest, AnItemThatChangesDuringTheCaptureIsNotReported) {
    Uuid id = add(redSquareFrame("Square", 0, 0, 300, 200));
    auto result = call("canvas_get_screenshot", {{"itemId", id.toString()}},
                       [&] { document->model().updateTitle(id, "Renamed"); });
    EXPECT_TRUE(result.value("isError", false));
    EXPECT_EQ(errorMessage(result), "Frame changed during capture; request a fresh screenshot");
}

// The selector matches nothing, so the wait runs out after 0.2 seconds, a timeout within the
// accepted range. Diagnostics exist to explain such a case, which is why the call succeeds and
// puts the reason in captureError.
TEST_F(PreviewCaptureToolsTest, DiagnosticsReportAFailedWaitInsteadOfFailing) {
    Uuid id = add(redSquareFrame("Square", 0, 0, 300, 200));
    auto result = call("canvas_get_preview_diagnostics",
                       {{"itemId", id.toString()}, {"waitForSelector", "#never"}, {"timeoutSeconds", 0.2}});
    ASSERT_FALSE(result.value("isError", false)) << result.dump();
    auto report = nlohmann::json::parse(block(result, "text").value("text", ""));
    EXPECT_EQ(report["itemId"], id.toString());
    EXPECT_EQ(report["freshPreview"], true);
    EXPECT_EQ(report["captureError"], "Timed out waiting for visible selector: #never. The page mounted but "
                                      "did not reach the requested state.");
    // The page itself finished loading; what failed was the wait for the selector, and the report
    // keeps the two apart.
    EXPECT_EQ(report["readyState"], "complete");
}

} // namespace
} // namespace morvex::test
