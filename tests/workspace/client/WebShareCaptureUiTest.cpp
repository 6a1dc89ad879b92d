// Publishing with the application's real capture: frames rendered in web
// views of a shown window, frozen and inlined, then uploaded by the hub to a
// stand-in workspace server.
#include "platform/Defaults.h"
#include "preview/WebShareCapture.h"
#include "tests/preview/CaptureWindow.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/workspace/client/WorkspaceStandIn.h"
#include "workspace/client/WorkspaceHub.h"

#include <gtkmm/window.h>

namespace morvex::test {
namespace {

// Adds a WebShareCapture to what CaptureWindowTest sets up, and offers its asynchronous pausedHTML
// as a blocking call.
class WebShareCaptureUiTest : public CaptureWindowTest {
  protected:
    void SetUp() override {
        CaptureWindowTest::SetUp();
        // The host is passed as a function, so it is read when the capture asks for it and not
        // fixed at this point.
        capture = std::make_shared<WebShareCapture>(
            m_queue, [this] { return m_host; }, m_exporter);
    }
    void TearDown() override {
        // The capture was built on the base fixture's queue, host and exporter, so the fixture's
        // reference to it goes before the base tears those down.
        capture.reset();
        CaptureWindowTest::TearDown();
    }

    Result<std::string> pausedHTML(const CanvasNode& node, std::optional<std::string> staticHTML = {}) {
        // The awaited type is itself a Result: the outer optional tells whether an answer came,
        // the inner Result whether the capture succeeded. A missing answer is turned into an
        // ordinary failure below, so tests check one thing only.
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { capture->pausedHTML(node, std::move(staticHTML), {}, std::move(done)); });
        if (!answer) return fail("The capture never answered.");
        return std::move(*answer);
    }

    std::shared_ptr<WebShareCapture> capture;
};

TEST_F(WebShareCaptureUiTest, FreezesFramesWithTheirAssetsInside) {
    // The asset server plays a site the frame links an image from.
    WorkspaceStandIn assets([](const WorkspaceStandIn::Request&) {
        // The body is no real image; the test relies only on its bytes and media type reaching the
        // data URL.
        return WorkspaceStandIn::Reply{200, "PNGBYTES", "image/png"};
    });
    auto frame =
        CanvasNode::make("Hero", 0, 0, 300, 200,
                         HTMLArtboardContent{"<p id=\"greeting\">Hello web</p><img src=\"" + assets.origin() +
                                                 "/logo.png\"><script>document.title = 'ran'</script>",
                                             false, ""});
    auto live = pausedHTML(frame);
    ASSERT_TRUE(live) << live.error().message;
    EXPECT_NE(live->find("Hello web"), std::string::npos);
    EXPECT_EQ(live->find("<script"), std::string::npos) << "a frozen page runs no script";
    // The text after the comma is the base64 form of PNGBYTES, so this also proves that the bytes
    // arrived unchanged.
    EXPECT_NE(live->find("data:image/png;base64,UE5HQllURVM="), std::string::npos) << "the image is inlined";
    // No link back to the site may remain, or the frozen page would still depend on it.
    EXPECT_EQ(live->find(assets.origin()), std::string::npos);
    EXPECT_EQ(capture->pool().size(), 1u) << "the HTML frame's web view is kept for the next frame";

    // Markup the canvas already captured is shown instead of running the frame again.
    auto kept = pausedHTML(frame, "<!doctype html><html><body><p>Captured earlier</p></body></html>");
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_NE(kept->find("Captured earlier"), std::string::npos);
    // The frame's own markup contains this text, so its absence shows that the static markup
    // replaced the frame's content and was not merely added to it.
    EXPECT_EQ(kept->find("Hello web"), std::string::npos);
}

// A capture whose host function returns null must still call its completion, with an error that
// callers can recognise by its code.
TEST_F(WebShareCaptureUiTest, NeedsAWindowOnScreen) {
    auto hidden = std::make_shared<WebShareCapture>(
        m_queue, [] { return nullptr; }, m_exporter);
    auto answer = waitForCallback<Result<std::string>>([&](auto done) {
        hidden->pausedHTML(redSquareFrame("Hero", 0, 0, 200, 100), std::nullopt, {}, std::move(done));
    });
    // The first check proves that the completion was called, the second that it carried a failure.
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, "no-capture-host");
}

TEST_F(WebShareCaptureUiTest, HubPublishesTheRenderedCanvasWithItsPreview) {
    const std::string token(72, 'c');
    WorkspaceStandIn server([&](const WorkspaceStandIn::Request& request) -> WorkspaceStandIn::Reply {
        if (request.path == "/health") return {200, R"({"webShares":2})"};
        // A PUT to whatever path is accepted, so this test pins the uploaded body and not its
        // address.
        if (request.method == "PUT")
            return {200, R"({"token":")" + token + R"(","publishedAt":"2026-12-17T12:00:00Z"})"};
        return {404, R"({"error":"Not found."})"};
    });
    Defaults defaults{m_home.root() / "settings.json"};
    MemorySecretStore secrets;
    WorkspaceHubOptions options;
    options.tokenProvider = [](const std::string&) -> Result<std::string> { return std::string("T0K3N"); };
    options.webLinks.additionalOrigins = {server.origin()};
    WorkspaceHub hub(m_queue, defaults, secrets, nullptr, std::move(options));

    WorkspaceWebPublication publication;
    publication.reference = {Uuid::random(), server.origin(), 1, ""};
    publication.title = "Board";
    // The two frames have clearly different content, so the checks below can tell whether they
    // keep their order in the upload.
    publication.nodes = {
        redSquareFrame("Red", 0, 0, 240, 160),
        CanvasNode::make("Note", 300, 0, 200, 100, HTMLArtboardContent{"<h1>Second frame</h1>", false, ""})};
    std::vector<std::string> progress;
    // Rendering both frames, taking the screenshot and talking to the server all fall within this
    // one wait, so it gets two minutes instead of the default 60 seconds.
    auto published = waitForCallback<Result<WorkspaceWebShare>>(
        [&](auto done) {
            hub.publishWebShare(
                publication, capture, {}, [&](const std::string& text) { progress.push_back(text); },
                std::move(done));
        },
        std::chrono::minutes(2));
    ASSERT_TRUE(published);
    ASSERT_TRUE(*published) << published->error().message;
    // Only the last text is pinned; the number of earlier ones may change without breaking the
    // test.
    EXPECT_EQ(progress.back(), "Publishing…");

    const WorkspaceStandIn::Request* put = nullptr;
    // There is no break, so if several PUTs were made the last one is examined.
    for (const auto& request : server.requests())
        if (request.method == "PUT") put = &request;
    ASSERT_TRUE(put);
    auto body = nlohmann::json::parse(put->body);
    ASSERT_EQ(body["frames"].size(), 2u);
    auto red = body["frames"][0]["html"].get<std::string>();
    // Either spacing of the serialised colour is accepted. On failure only the first 2000
    // characters are printed, as an inlined page can be long.
    EXPECT_TRUE(red.find("rgb(255, 0, 0)") != std::string::npos ||
                red.find("rgb(255,0,0)") != std::string::npos)
        << red.substr(0, 2000);
    EXPECT_NE(body["frames"][1]["html"].get<std::string>().find("Second frame"), std::string::npos);
    ASSERT_TRUE(body.contains("preview")) << "the first frame's screenshot became the link preview";
    // Only the prefix is compared, because the encoded image depends on how the page was rendered.
    EXPECT_TRUE(body["preview"].get<std::string>().starts_with("data:image/png;base64,"));
}

} // namespace
} // namespace morvex::test
