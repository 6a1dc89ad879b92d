#include "mcp/tools/WebPublishTool.h"
#include "platform/Defaults.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "tests/support/WebSharePeer.h"
#include "tests/workspace/client/StandInWebCapture.h"

#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// canvas_publish_web through the endpoint, for a tab whose canvas is stored
// on the workspace server stand-in; frames are rendered by a stand-in
// capture. A call is answered once the hub's requests are done, while this
// thread's loop runs.
class WebPublishToolTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing peer ends here
        // with the command that installs it.
        ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
        ASSERT_TRUE(peer.isReady());
        useHub(peer.hubOptions());
        // The reference and the canvas stored next carry the same document ID, and the origin is
        // the peer's own, so the hub's requests meet this canvas.
        document->model().completeWorkspaceSync(WorkspaceReference{documentID, peer.origin(), 1, ""}, false);
        peer.putCanvas(documentID, document->model());
    }

    void useHub(WorkspaceHubOptions options) {
        // Assigning destroys the previous hub, with which the tool was registered, so the tool has
        // to be registered again for the new one.
        hub = std::make_unique<WorkspaceHub>(endpoint.queue, defaults, secrets, nullptr, std::move(options));
        registerWebPublishTool(endpoint.server.tools(), *hub, capture);
    }

    nlohmann::json call(nlohmann::json arguments) {
        nlohmann::json message = {
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params", {{"name", "canvas_publish_web"}, {"arguments", std::move(arguments)}}}};
        std::optional<McpHttpResponse> response;
        endpoint.server.processHttp(localRequest("POST", "/mcp", message.dump()),
                                    [&](McpHttpResponse answer) { response = std::move(answer); });
        auto deadline = std::chrono::steady_clock::now() + 30s;
        // Each turn runs the endpoint's queue and then GLib's default context, because the answer
        // may need work from both. The deadline turns a lost answer into a test failure instead of
        // a hang.
        while (!response && std::chrono::steady_clock::now() < deadline) {
            endpoint.queue.runPending();
            // FALSE keeps GLib from blocking when nothing is ready, so this drains the ready
            // sources and returns to the queue.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (!response) std::this_thread::sleep_for(1ms);
        }
        if (!response) {
            ADD_FAILURE() << "canvas_publish_web never answered";
            return {};
        }
        return bodyOf(*response).value("result", nlohmann::json());
    }
    nlohmann::json answer(nlohmann::json arguments) {
        auto result = call(std::move(arguments));
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        // The tool's JSON travels as text inside the JSON-RPC result, hence the second parse. With
        // exceptions off, malformed text becomes a discarded value.
        return nlohmann::json::parse(result["content"][0].value("text", ""), nullptr, false);
    }
    std::string failure(nlohmann::json arguments) {
        auto result = call(std::move(arguments));
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        // A missing message reads as empty text, which equals none of the messages expected below.
        return result.value("structuredContent", nlohmann::json::object()).value("message", "");
    }
    void addFrames(int count) {
        for (int index = 0; index < count; ++index)
            document->addFrame("Frame " + std::to_string(document->model().allItems().size() + 1));
    }

    // Members are destroyed in reverse order, so the hub goes before the queue, defaults and
    // secrets it was built with, and the temporary home goes last.
    TempHome home;
    Defaults defaults{home.root() / "defaults.json"};
    MemorySecretStore secrets;
    WebSharePeer peer;
    EndpointFixture endpoint;
    std::shared_ptr<TestDocument> document = endpoint.host.open(endpoint.queue, "Board");
    std::shared_ptr<StandInWebCapture> capture = std::make_shared<StandInWebCapture>(endpoint.queue);
    std::unique_ptr<WorkspaceHub> hub;
    Uuid documentID = Uuid::random();
};

TEST_F(WebPublishToolTest, RefusesWithoutConsentAWorkspaceOrTheExpectedLink) {
    addFrames(1);
    const std::string consent =
        "Publishing requires publish:true and explicit user authorization to share this canvas.";
    struct Case {
        const char* name;
        nlohmann::json arguments;
        std::string message;
    };
    // Only the JSON boolean true counts as consent: the text "true" and the number 1 are refused
    // like a missing flag. The last case passes that check and fails on its token, since nothing
    // has been published yet.
    const Case cases[] = {
        {"no flag", nlohmann::json::object(), consent},
        {"false", {{"publish", false}}, consent},
        {"the text true", {{"publish", "true"}}, consent},
        {"the number 1", {{"publish", 1}}, consent},
        {"a link that does not exist",
         {{"publish", true}, {"expectedShareToken", std::string(72, 'a')}},
         "The publication does not match the expected share link."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.arguments), c.message);
    }
    // Refusals have to come before any work: no frame was rendered and nothing reached the server.
    EXPECT_TRUE(capture->asked.empty());
    EXPECT_TRUE(peer.publication(documentID).is_null());

    auto local = endpoint.host.open(endpoint.queue, "Local");
    local->addFrame("Card");
    // The new document never got a workspace reference, and making it the active one points the
    // tool at it.
    endpoint.host.active = local;
    EXPECT_EQ(failure({{"publish", true}}), "Save this canvas to a workspace before publishing.");
}

TEST_F(WebPublishToolTest, PublishesEveryFrameOfEveryPageAndKeepsToTheExpectedLink) {
    addFrames(3);
    document->model().addPage();
    addFrames(3);

    auto published = answer({{"publish", true}});
    auto stored = peer.publication(documentID);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    // Three frames on each of two pages make six; an answer of three would mean that one page was
    // left out.
    EXPECT_EQ(published.value("frameCount", 0), 6);
    EXPECT_EQ(published.value("representation", ""), "paused-html");
    // The two fallbacks differ, so a time missing on both sides cannot pass as equal.
    EXPECT_EQ(published.value("publishedAt", ""), stored.value("publishedAt", "?"));
    EXPECT_TRUE(WorkspaceWebLink::isShortLink(published.value("url", ""), hub->webLinkSettings()))
        << published.dump();
    EXPECT_EQ(capture->asked.size(), 6u);
    // An agent publishes without a fingerprint: no page can say what changed since.
    EXPECT_FALSE(stored.contains("sourceFingerprint"));

    auto token = stored.value("token", "");
    // One extra character is enough for a refusal, while the exact token publishes again and keeps
    // the same link.
    EXPECT_EQ(failure({{"publish", true}, {"expectedShareToken", token + "x"}}),
              "The publication does not match the expected share link.");
    auto again = answer({{"publish", true}, {"expectedShareToken", token}});
    EXPECT_EQ(again.value("frameCount", 0), 6);
    EXPECT_EQ(peer.publication(documentID).value("token", ""), token);
}

TEST_F(WebPublishToolTest, WithoutAShortLinkTheAnswerCarriesTheViewerLink) {
    auto options = peer.hubOptions();
    // No short-link service at all.
    options.webLinks.shareLinkEndpoint = "";
    useHub(std::move(options));
    addFrames(1);
    auto published = answer({{"publish", true}});
    auto token = peer.publication(documentID).value("token", "");
    EXPECT_EQ(published.value("url", ""),
              WorkspaceWebLink::url(peer.origin(), token, hub->webLinkSettings()));
}

TEST_F(WebPublishToolTest, TheHubsRefusalsReachTheAgent) {
    struct Case {
        const char* name;
        int frames;
        std::string message;
    };
    const Case cases[] = {
        {"no frames", 0, "Web canvases support between 1 and 200 HTML frames."},
        {"201 frames", 201, "Web canvases support between 1 and 200 HTML frames."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the items makes each count exact: 0 lies just below the allowed range and 201
        // just above it.
        document->model().setAllItems({});
        addFrames(c.frames);
        EXPECT_EQ(failure({{"publish", true}}), c.message);
    }
    // A workspace whose address cannot carry web links.
    addFrames(1);
    // The 201 frames of the last case are still there, 202 with the new one, so the message
    // expected below also shows that the address is judged before the frame count.
    document->model().completeWorkspaceSync(WorkspaceReference{documentID, "https://team.example.com", 1, ""},
                                            false);
    EXPECT_EQ(failure({{"publish", true}}), WorkspaceWebMessages::unsupported(hub->webLinkSettings()));
    EXPECT_TRUE(peer.publication(documentID).is_null());
}

} // namespace
} // namespace morvex::test
