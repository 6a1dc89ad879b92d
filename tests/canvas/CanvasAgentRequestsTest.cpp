/*
 * Checks how the canvas core routes an agent's request for an HTML frame and what it does with the
 * answer, using fake views, bridges and workers. A read goes to the frame's live page when that is
 * ready; other reads, and edits, go to a private copy that is made, waited for, asked and then
 * released. An edit also asks the copy for its document source before and after, and only a
 * difference is written back to the frame. The tests watch this through the requests the copy saw,
 * the releases, the recorded undo steps and the frame's stored HTML.
 */
#include "canvas/FrameAgentWorkerHost.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentFileSync.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <gmock/gmock.h>

namespace morvex::test {
namespace {

constexpr const char* kNotHTMLFrame =
    "The item is not an editable HTML frame. Use canvas_get_state to choose an HTML itemId.";
constexpr const char* kFrameChanged = "Frame changed during editing or inspection. No agent changes were "
                                      "applied; retry against the current frame.";

// Private frame copies made of fake views, whose pages answer as `page` says.
class FakeWorkers : public FrameAgentWorkerHost {
  public:
    // One entry for each copy handed back, telling whether the core considered it fit for another
    // request.
    struct Release {
        bool reusable;
    };

    // Answers the worker page's requests; a test may change the document in it.
    std::function<Result<std::string>(const nlohmann::json&)> page;
    // Success unless a test sets an error; handed to the core each time it waits for a copy.
    Result<void> readiness{};
    // Copies that are out at the moment: making one adds it and releasing removes it, so an empty
    // list means that none was leaked.
    std::vector<std::shared_ptr<FakeFrameView>> made;
    std::vector<Release> releases;

    Result<std::shared_ptr<CanvasFrameView>> makeWorker(FrameViewSetup setup, CanvasSize size) override {
        auto view = std::make_shared<FakeFrameView>(setup);
        view->bridge = std::make_unique<FakeBridge>();
        view->bridge->answerAgentRequest = [this](const nlohmann::json& request) -> Result<std::string> {
            // Looked up at the time of the request, so a test can set or replace the page after
            // the copy was made. With no page set, the copy refuses as if it did not know the
            // operation.
            if (!page) return fail("Unknown node operation", "Morvex.NodeEdit");
            return page(request);
        };
        view->logicalSize = size;
        made.push_back(view);
        return std::shared_ptr<CanvasFrameView>(view);
    }
    void waitUntilReady(const std::shared_ptr<CanvasFrameView>&,
                        std::function<void(Result<void>)> done) override {
        // Answers before returning, so the core's continuation runs inside its own call to this
        // method.
        done(readiness);
    }
    void releaseWorker(const std::shared_ptr<CanvasFrameView>& worker, bool reusable) override {
        releases.push_back({reusable});
        std::erase_if(made, [&](const auto& view) { return view.get() == worker.get(); });
    }
};

class CanvasAgentRequestsTest : public CanvasCoreTest {
  protected:
    CanvasAgentRequestsTest() {
        // Set before the frame is added below, so that the frame's live view gets a bridge for
        // liveBridge() to return.
        surface.prepare = [](FakeFrameView& made) { made.bridge = std::make_unique<FakeBridge>(); };
        core->setFrameAgentWorkers(workers);
        // Each document edit lands here under its name. Adding the frame below leaves no entry, as
        // the tests count on starting with an empty list.
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot&, const std::string& name) {
            undoSteps.push_back(name);
        };
        frame = add(htmlNode("Frame", 0, 0, 200, 150));
    }

    // Sends a request and runs the main loop until it is answered.
    Result<std::string> request(const nlohmann::json& body, const Uuid& id) {
        std::optional<Result<std::string>> answer;
        core->frameAgentRequest(id, body, [&](Result<std::string> outcome) { answer = std::move(outcome); });
        queue.runPending();
        // A request still unanswered when the queue has run becomes an error of its own, so a test
        // fails with a message instead of reading an empty optional.
        if (!answer) return fail("no answer");
        return std::move(*answer);
    }
    Result<std::string> request(const nlohmann::json& body) { return request(body, frame); }

    // Reads the document stored in the model, not what a page holds, and gives an empty string
    // when the frame is not among the model's items.
    std::string html() const {
        for (const auto& node : model.items())
            if (node.id == frame) return htmlContent(node)->html;
        return {};
    }
    FakeBridge& liveBridge() { return *view(frame).bridge; }

    // A worker page whose document reads `before` until an edit makes it `after`.
    void serveDocument(std::string before, std::string after) {
        // The lambda is mutable because it keeps the current document between requests. For an
        // edit the core sees the old text, then the edit's answer, then the new text. That state
        // outlives a single copy and starts afresh with the next call of serveDocument.
        workers->page = [this, document = before,
                         after](const nlohmann::json& body) mutable -> Result<std::string> {
            workerRequests.push_back(body);
            // Anything but a request for the source counts as the edit here, including a read such
            // as outline.
            if (body.value("operation", "") == "document-source")
                return nlohmann::json{{"html", document}}.dump();
            document = after;
            return std::string(R"({"updated":true})");
        };
    }

    std::shared_ptr<FakeWorkers> workers = std::make_shared<FakeWorkers>();
    std::vector<std::string> undoSteps;
    std::vector<nlohmann::json> workerRequests;
    Uuid frame;
};

TEST_F(CanvasAgentRequestsTest, OnlyHTMLFramesOfTheCurrentPageTakeRequests) {
    const Uuid story = add(storyNode("Story", 400, 0));
    EXPECT_EQ(request({{"operation", "outline"}}, story).error().message, kNotHTMLFrame);
    EXPECT_EQ(request({{"operation", "outline"}}, Uuid::random()).error().message, kNotHTMLFrame);
    // The new page becomes the current one, which leaves the fixture's frame on a page that is no
    // longer current.
    model.addPage();
    EXPECT_EQ(request({{"operation", "outline"}}).error().message, kNotHTMLFrame);
    // A copy would have left a release behind, so the refusals came before one was made.
    EXPECT_TRUE(workers->releases.empty());
}

TEST_F(CanvasAgentRequestsTest, ReadsAndSelectGoToAReadyLivePageUnchanged) {
    ASSERT_TRUE(mounted(frame));
    liveBridge().answerAgentRequest = [](const nlohmann::json& body) -> Result<std::string> {
        return std::string(R"({"answered":)") + body["operation"].dump() + "}";
    };
    for (const char* operation : {"outline", "find", "html", "bounds"})
        EXPECT_EQ(request({{"operation", operation}, {"depth", 2}}).value(),
                  std::string(R"({"answered":")") + operation + "\"}");
    EXPECT_EQ(liveBridge().agentRequests.back()["depth"], 2) << "the request's own keys reach the page";

    // Cleared first, so that the selection found below can only come from the request.
    core->select(std::nullopt, false);
    EXPECT_EQ(request({{"operation", "select"}, {"nodeId", "n-0"}}).value(), R"({"answered":"select"})");
    EXPECT_EQ(core->selectedID(), frame) << "select also selects the frame on the canvas";
    EXPECT_TRUE(workers->releases.empty()) << "no private copy was needed";
    EXPECT_TRUE(undoSteps.empty());
}

TEST_F(CanvasAgentRequestsTest, ReadsWithoutAReadyLivePageRunInAPrivateCopyAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case takes away one thing the live page needs to answer by itself.
    const Case cases[] = {
        {"the page editor has not reported", [this] { liveBridge().snapshot = false; }},
        {"the frame plays", [this] { core->setPlayingItem(frame); }},
        {"the tab is hidden", [this] { core->setDocumentPresented(false); }},
        {"previews are suspended", [this] { core->setApplicationActivity(ApplicationActivity::suspended); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // What a case arranged stays in force, so the normal state is put back first. Only then
        // can the snapshot be restored, since a hidden or suspended canvas may have no live view
        // for the frame.
        core->setPlayingItem(std::nullopt);
        core->setDocumentPresented(true);
        core->setApplicationActivity(ApplicationActivity::active);
        if (mounted(frame)) liveBridge().snapshot = true;
        testCase.arrange();
        workerRequests.clear();
        serveDocument("<p>a</p>", "<p>a</p>");
        std::string before = html();

        auto answer = request({{"operation", "outline"}});
        ASSERT_TRUE(answer.has_value()) << answer.error().message;
        ASSERT_EQ(workerRequests.size(), 1u) << "a read needs no document sources";
        EXPECT_EQ(workerRequests[0]["operation"], "outline");
        ASSERT_FALSE(workers->releases.empty());
        EXPECT_TRUE(workers->releases.back().reusable);
        EXPECT_TRUE(workers->made.empty()) << "the copy was released";
        EXPECT_EQ(html(), before);
        EXPECT_TRUE(undoSteps.empty());
    }
}

TEST_F(CanvasAgentRequestsTest, AnEditThatChangesThePageIsOneUndoStepOfTheNewDocument) {
    serveDocument("<p>old</p>", "<!DOCTYPE html>\n<p>new</p>");
    auto answer = request({{"operation", "text"}, {"nodeId", "n-0"}, {"text", "new"}});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, R"({"updated":true})") << "only the page's answer to the edit comes back";
    std::vector<std::string> operations;
    for (const auto& body : workerRequests)
        operations.push_back(body["operation"]);
    // The source is fetched on both sides of the edit, as the difference between the two decides
    // whether there is anything to record.
    EXPECT_THAT(operations, testing::ElementsAre("document-source", "text", "document-source"));
    EXPECT_EQ(html(), "<!DOCTYPE html>\n<p>new</p>");
    // The whole request makes a single step, so one undo takes it back.
    EXPECT_THAT(undoSteps, testing::ElementsAre("Edit frame layers"));
    ASSERT_EQ(workers->releases.size(), 1u);
    EXPECT_TRUE(workers->releases[0].reusable);
    EXPECT_TRUE(liveBridge().agentRequests.empty()) << "edits never run in the live page";
}

TEST_F(CanvasAgentRequestsTest, AnEditThatLeavesThePageAsItWasRecordsNothing) {
    serveDocument("<p>same</p>", "<p>same</p>");
    std::string before = html();
    // An operation the page does not know is still an edit, routed to a copy.
    ASSERT_TRUE(request({{"operation", "rename"}, {"nodeId", "n-0"}}).has_value());
    // With no operation at all the request is still treated as an edit, not as a read.
    ASSERT_TRUE(request(nlohmann::json::object()).has_value());
    // Two requests of three messages each: source, operation, source.
    EXPECT_EQ(workerRequests.size(), 6u);
    EXPECT_EQ(html(), before);
    EXPECT_TRUE(undoSteps.empty());
}

TEST_F(CanvasAgentRequestsTest, AChangeOfTheDocumentWhileTheCopyWorksRefusesTheAnswer) {
    struct Case {
        const char* name;
        nlohmann::json request;
        std::function<void()> change;
    };
    // The changes pile up from case to case, so each has to differ from what is there already: the
    // read moves the frame to 90, 90 because the first case left it at 50, 50.
    const Case cases[] = {
        {"the frame moved during an edit",
         {{"operation", "delete"}},
         [this] {
             model.setNodeWorldFrame(frame, {50, 50, 200, 150});
         }},
        {"the globals changed during an edit",
         {{"operation", "delete"}},
         [this] {
             model.setGlobals({{"theme", "dark"}});
         }},
        {"the file changed on disk during an edit",
         {{"operation", "delete"}},
         [this] { model.fileSync().pause(DocumentFileSync::State::localChanges); }},
        {"the frame moved during a read in a copy",
         {{"operation", "outline"}},
         [this] {
             model.setNodeWorldFrame(frame, {90, 90, 200, 150});
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The third case leaves the file marked as having local changes, so each round starts from
        // the current state.
        model.fileSync().pause(DocumentFileSync::State::current);
        // Without a snapshot the live page is not ready, which sends the read case to a copy like
        // the edits.
        if (mounted(frame)) liveBridge().snapshot = false;
        undoSteps.clear();
        std::string before = html();
        bool changed = false;
        workers->page = [&](const nlohmann::json& body) -> Result<std::string> {
            // After the operation the source differs from the one before it, so the frame's HTML
            // staying as it was is due to the refusal and not to a lack of changes.
            if (body.value("operation", "") == "document-source")
                return nlohmann::json{{"html", changed ? "<p>edited</p>" : before}}.dump();
            // The change falls inside the copy's work: after the request was taken up and before
            // its answer could be applied.
            if (!changed) testCase.change();
            changed = true;
            return std::string("{}");
        };
        auto answer = request(testCase.request);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().message, kFrameChanged);
        EXPECT_EQ(html(), before);
        EXPECT_TRUE(undoSteps.empty());
        EXPECT_FALSE(workers->releases.back().reusable) << "a copy that failed is not pooled";
    }
}

TEST_F(CanvasAgentRequestsTest, FailuresOfTheCopyPassThroughAndChangeNothing) {
    std::string before = html();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"the page refuses", [this] { workers->page = nullptr; }, "Unknown node operation"},
        {"the page never becomes ready",
         [this] {
             workers->readiness =
                 fail("The component preview is still preparing. Try again after it finishes.");
         },
         "The component preview is still preparing. Try again after it finishes."},
        {"the document source is incomplete",
         [this] {
             workers->page = [](const nlohmann::json& body) -> Result<std::string> {
                 // Counts the source requests: the first gives a proper document, the second a
                 // number where the HTML should be. So the edit itself goes through and the read
                 // after it fails, which must still leave the frame alone.
                 static int sources = 0;
                 if (body.value("operation", "") == "document-source")
                     return ++sources % 2 ? std::string(R"({"html":"<p>a</p>"})")
                                          : std::string(R"({"html":4})");
                 return std::string("{}");
             };
         },
         "The HTML editor did not return a complete document. No changes were applied."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Only the readiness is put back. The page left unset by the first case does no harm in
        // the second, which fails while waiting, before the page is asked anything.
        workers->readiness = {};
        testCase.arrange();
        auto answer = request({{"operation", "delete"}});
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().message, testCase.message);
        EXPECT_FALSE(workers->releases.back().reusable);
        EXPECT_TRUE(workers->made.empty());
    }
    EXPECT_EQ(html(), before);
    EXPECT_TRUE(undoSteps.empty());
}

TEST_F(CanvasAgentRequestsTest, TheCopyIsThePlainFrameAtZoomOne) {
    model.setGlobals({{"theme", "dark"}});
    liveBridge().snapshot = false;
    // Copied out while the copy is answering, because it is released and gone from the list by the
    // time the request returns.
    FrameViewSetup setup;
    CanvasSize size;
    FrameViewUpdate update;
    std::vector<std::string> bridgeCalls;
    workers->page = [&](const nlohmann::json&) -> Result<std::string> {
        const auto& worker = *workers->made.front();
        setup = worker.setup;
        size = worker.logicalSize;
        update = worker.updates.back();
        bridgeCalls = worker.bridge->calls;
        return std::string(R"({"html":""})");
    };
    ASSERT_TRUE(request({{"operation", "find"}}).has_value());
    EXPECT_TRUE(setup.snapshotWorker);
    EXPECT_EQ(setup.canvasGlobals, (StringMap{{"theme", "dark"}}));
    // The copy is laid out at the frame's own width, 200.
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(update.scale, 1.0);
    EXPECT_EQ(update.item.id, frame);
    EXPECT_THAT(bridgeCalls, testing::Contains("configure:enabled:1.000000"));
}

TEST_F(CanvasAgentRequestsTest, WithoutAWindowForCopiesOnlyLivePagesAnswer) {
    core->setFrameAgentWorkers(nullptr);
    // With neither a ready live page nor a host for copies, there is nowhere left to send a read.
    liveBridge().snapshot = false;
    auto answer = request({{"operation", "outline"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error().message, testing::HasSubstr("no Morvex window is on screen"));
}

} // namespace
} // namespace morvex::test
