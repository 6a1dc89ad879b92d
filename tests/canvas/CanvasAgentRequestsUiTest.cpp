/*
 * Sends agent requests through the canvas core to real web views, with no fakes between the
 * request and the page. Whether the live page or a private copy answers a read depends on the live
 * editor having its snapshot, so the tests check or wait for that before they ask. Answers arrive
 * from the main loop; ask() runs it until one comes and read() also expects success. The canvas
 * window shows the frame itself, while the second window holds the host in which the copies load.
 */
#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/GLibMainQueue.h"
#include "platform/JsonWriter.h"
#include "preview/OffscreenCaptureHost.h"
#include "preview/OffscreenFrameAgentWorkers.h"
#include "preview/PreviewFrameView.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

namespace morvex::test {
namespace {

// The tests lean on these details: two buttons make a selector ambiguous, the fixed width of 120
// shows up in bounds, and the undisplayed paragraph must not turn up in a search.
constexpr const char* kCanvasAgentPage =
    R"(<!DOCTYPE html><html><head><style>body{margin:0;font:16px sans-serif}</style></head>
<body><main style="display:flex;flex-direction:column;gap:8px;padding:16px">
<h1 style="margin:0">Pricing</h1>
<p class="lead">Pick a plan</p>
<button style="width:120px;height:32px">Start trial</button>
<button style="width:120px;height:32px">Contact sales</button>
<div style="display:none"><p>Secret</p></div>
</main></body></html>)";

// A real canvas in a shown window with one HTML frame, and a second shown
// window whose out-of-sight host takes the frame's private copies.
class CanvasAgentRequestsUiTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        canvasWindow = std::make_unique<CanvasWindow>();
        ASSERT_TRUE(canvasWindow->waitUntilShown());
        // Has to be in place before the frame is added, so that the frame gets a real preview
        // view.
        canvasWindow->canvas().setFrameViewFactory(previewFrameViewFactory(queue));
        hostWindow = std::make_unique<Gtk::Window>();
        // The window owns the managed widget; host is only a borrowed pointer and dies with its
        // place in the window.
        host = Gtk::make_managed<OffscreenCaptureHost>();
        hostWindow->set_decorated(false);
        hostWindow->set_default_size(200, 200);
        hostWindow->set_child(*host);
        hostWindow->present();
        // The copies are shown inside this host, so no request is sent before it is on screen.
        ASSERT_TRUE(runMainLoopUntil([&] { return host->isPresented(); }));
        workers = std::make_shared<OffscreenFrameAgentWorkers>(queue, [this] { return host; });
        core().setFrameAgentWorkers(workers);
        canvasWindow->canvas().hooks.onDocumentEdit =
            [this](const CanvasEditSnapshot&, const std::string& name) { undoSteps.push_back(name); };
        auto id =
            model().add(CanvasNode::make("Pricing", 40, 40, 480, 360,
                                         HTMLArtboardContent{kCanvasAgentPage, false, "src/styles.css"}),
                        false);
        ASSERT_TRUE(id.has_value());
        frame = *id;
    }
    void TearDown() override {
        // Runs even when SetUp stopped early, hence the checks for null. The order matters: the
        // core lets go of the workers, the workers go next, and only then does the host they use
        // leave its window and get destroyed.
        if (canvasWindow) core().setFrameAgentWorkers(nullptr);
        workers.reset();
        canvasWindow.reset();
        if (!hostWindow) return;
        hostWindow->unset_child();
        hostWindow->destroy();
    }

    CanvasModel& model() { return canvasWindow->model(); }
    CanvasViewCore& core() { return canvasWindow->canvas().core(); }

    // Runs the main loop until the answer is in. A timeout and text that is not JSON come back as
    // errors of their own, while a refusal by the page is passed on with its message and code
    // unchanged.
    Result<nlohmann::json> ask(const nlohmann::json& request) {
        std::optional<Result<std::string>> answer;
        core().frameAgentRequest(frame, request,
                                 [&](Result<std::string> outcome) { answer = std::move(outcome); });
        if (!runMainLoopUntil([&] { return answer.has_value(); })) return fail("no answer");
        if (!*answer) return std::unexpected(answer->error());
        return TRY(parseJson(**answer));
    }
    nlohmann::json read(const nlohmann::json& request) {
        auto answer = ask(request);
        EXPECT_TRUE(answer.has_value()) << request.dump() << ": " << answer.error().message;
        // After a failure the test goes on with null JSON, so its later checks fail too instead of
        // stopping here.
        return answer.value_or(nlohmann::json());
    }
    // False while the frame has no view, the view has no bridge or the bridge has no snapshot, so
    // it can be polled from the moment the frame is added.
    bool liveEditorReady() {
        auto view = core().artboards().find(frame);
        if (view == core().artboards().end()) return false;
        auto* bridge = view->second->designEditorBridge();
        return bridge && bridge->hasSnapshot();
    }
    std::string html() {
        for (const auto& item : model().items())
            if (item.id == frame) return htmlContent(item)->html;
        return {};
    }
    static std::vector<std::string> names(const nlohmann::json& rows) {
        std::vector<std::string> found;
        // A row without a name is kept as an empty string, so the number of names still equals the
        // number of rows.
        for (const auto& row : rows)
            found.push_back(row.value("name", ""));
        return found;
    }

    TempHome home;
    // Members are destroyed in reverse order, so the queue outlives the canvas and the workers
    // that were handed it.
    GLibMainQueue queue;
    std::unique_ptr<CanvasWindow> canvasWindow;
    std::unique_ptr<Gtk::Window> hostWindow;
    OffscreenCaptureHost* host = nullptr;
    std::shared_ptr<OffscreenFrameAgentWorkers> workers;
    std::vector<std::string> undoSteps;
    Uuid frame;
};

TEST_F(CanvasAgentRequestsUiTest, ACopyAnswersWhileTheLivePageHasNoEditorAndTheLivePageAnswersOnceItHas) {
    // At once: the live page is still loading and has no editor yet, so a
    // private copy loads, waits for its editor to install, and answers.
    ASSERT_FALSE(liveEditorReady());
    auto copied = read({{"operation", "outline"}, {"depth", 3}});
    EXPECT_THAT(names(copied["nodes"]), testing::Contains("Section: Pricing")) << copied.dump();
    EXPECT_EQ(copied["includeHidden"], false);
    EXPECT_EQ(workers->workerCount(), 0u) << "the copy was taken down";
    EXPECT_EQ(workers->pool().size(), 1u) << "its web view is kept for the next request";

    // The role is matched whatever its case: the page's elements are lowercase button tags.
    auto found = read({{"operation", "find"}, {"role", "BUTTON"}});
    EXPECT_THAT(names(found["nodes"]), testing::ElementsAre("Start trial", "Contact sales"));
    EXPECT_EQ(found["total"], 2);
    auto hidden = read({{"operation", "find"}, {"query", "secret"}});
    EXPECT_EQ(hidden["total"], 0) << "hidden subtrees are not searched";

    // Selecting the frame installs its live editor; reads then go there.
    core().select(frame, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return liveEditorReady(); }));
    auto live = read({{"operation", "outline"}, {"depth", 3}});
    EXPECT_EQ(live["nodes"], copied["nodes"]) << "the same page gives the same ids and rows";
    // This id was given out by a copy and is used on the live page below, which works only because
    // both number the same document alike.
    const std::string button = found["nodes"][0]["nodeId"];
    auto bounds = read({{"operation", "bounds"}, {"nodeId", button}});
    EXPECT_EQ(bounds["tag"], "button");
    EXPECT_EQ(bounds["width"], 120);
    auto node = read({{"operation", "html"}, {"nodeId", button}});
    EXPECT_THAT(node["html"].get<std::string>(), testing::HasSubstr("Start trial"));
    EXPECT_TRUE(node["styles"].contains("width"));
    EXPECT_TRUE(undoSteps.empty()) << "reads change nothing";
}

TEST_F(CanvasAgentRequestsUiTest, AnEditRunsInACopyAndBecomesTheFramesHTMLAsOneUndoStep) {
    core().select(frame, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return liveEditorReady(); }));
    auto found = read({{"operation", "find"}, {"query", "pick a plan"}});
    ASSERT_EQ(found["total"], 1);
    // Here it goes the other way: the live page gives the id, and the copy that runs the edit has
    // to find the same paragraph under it.
    const std::string lead = found["nodes"][0]["nodeId"];

    auto edited = read({{"operation", "text"}, {"nodeId", lead}, {"text", "Choose wisely"}});
    EXPECT_EQ(edited["updated"], true);
    // The paragraph keeps its id through the edit, so a caller can go on using it.
    EXPECT_EQ(edited["updatedNodes"][0]["nodeId"], lead);
    EXPECT_THAT(html(), testing::HasSubstr("Choose wisely"));
    EXPECT_THAT(html(), testing::StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(undoSteps, testing::ElementsAre("Edit frame layers"));

    // The live page reloads the new document; its next read sees the edit.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Without this check the test would prove nothing: while the live page reloads, a read is
        // answered by a private copy of the stored document, which already holds the new text.
        if (!liveEditorReady()) return false;
        auto text = ask({{"operation", "bounds"}, {"nodeId", lead}});
        return text && text->value("text", "") == "Choose wisely";
    }));
}

TEST_F(CanvasAgentRequestsUiTest, PageRefusalsArriveVerbatimAndChangeNothing) {
    const std::string before = html();
    struct Case {
        nlohmann::json request;
        const char* message;
    };
    // The two buttons match the selector in the first case, the second aims an edit at the root
    // itself, and the third names no operation.
    const Case cases[] = {
        {{{"operation", "bounds"}, {"selector", "button"}},
         "Selector matched 2 nodes. Supply a unique selector or nodeId."},
        {{{"operation", "text"}, {"nodeId", "root"}, {"text", "x"}},
         "Choose an unlocked child node for editing."},
        {nlohmann::json::object(), "Unknown node operation"},
    };
    for (const auto& testCase : cases) {
        auto answer = ask(testCase.request);
        ASSERT_FALSE(answer.has_value()) << testCase.request.dump();
        EXPECT_EQ(answer.error().message, testCase.message);
        // The code shows that the refusal came from the page's editor and not from a timeout in
        // ask().
        EXPECT_EQ(answer.error().code, DesignEditorBridge::kNodeEditErrorCode);
    }
    EXPECT_EQ(workers->pool().size(), 0u) << "a copy whose page refused is not kept";
    EXPECT_EQ(html(), before);
    EXPECT_TRUE(undoSteps.empty());
}

TEST_F(CanvasAgentRequestsUiTest, ACopyOfAFrameThatMovedMeanwhileIsRefused) {
    std::optional<Result<std::string>> answer;
    // Sent directly because ask() would run the main loop until the answer came. Nothing runs the
    // loop before the move below, so the copy cannot have finished loading when the frame goes
    // from 40, 40 to 300, 300. The size stays the same, so a new position alone is enough for the
    // refusal.
    core().frameAgentRequest(frame, {{"operation", "outline"}},
                             [&](Result<std::string> outcome) { answer = std::move(outcome); });
    // While the copy loads, the person moves the frame.
    model().setNodeWorldFrame(frame, {300, 300, 480, 360});
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->has_value());
    EXPECT_THAT(answer->error().message, testing::StartsWith("Frame changed during editing or inspection."));
}

} // namespace
} // namespace morvex::test
