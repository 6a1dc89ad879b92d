/*
 * Drives the render verifier with a real web view and checks the outcome it reports. One fixture
 * starts a peer's Storybook over design pages written by the materializer, then verifies their
 * preview URLs through a capture host in a presented window, or with no host at all. The last test
 * needs no Storybook: a loopback server gives fixed replies, so the request header and the request
 * limit can be checked. The verifier answers through a callback, so the tests run the main loop
 * until that callback has filled an optional.
 */
#include "designpages/DesignPageMaterializer.h"
#include "designpages/DesignPagePreviewURL.h"
#include "document/DesignPageSupport.h"
#include "preview/DesignPageRenderVerifier.h"
#include "preview/OffscreenCaptureHost.h"
#include "preview/OffscreenDesignPageRenderPage.h"
#include "tests/designpages/PeerStorybookTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

namespace morvex {
namespace {

using namespace std::chrono_literals;

// The story ID comes from a call without arguments, so it does not depend on the page: the slug
// and the title made from it tell one page from another.
LiveDesignPageContent page(const std::string& slug, const std::string& source) {
    LiveDesignPageContent content;
    content.slug = slug;
    content.storyTitle = "Design pages/" + slug;
    content.storyID = designPagesHarnessStoryID();
    content.source = source;
    return content;
}

// Design pages of the Tailwind peer, verified the way the agents' tools do:
// out of sight, in a capture host of a window on screen.
class DesignPageRenderVerifierE2ETest : public test::PeerStorybookTest {
  protected:
    void SetUp() override {
        PeerStorybookTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // a window would still be built on a half-made fixture.
        if (HasFatalFailure()) return;
        m_window = std::make_unique<Gtk::Window>();
        m_window->set_default_size(200, 100);
        // A managed widget belongs to its parent once set_child has taken it, so m_host is a plain
        // pointer that is valid only as long as m_window.
        m_host = Gtk::make_managed<OffscreenCaptureHost>();
        m_window->set_child(*m_host);
        m_window->present();
        // Presenting a window takes turns of the main loop, so a test may not hand out the host
        // before it says it is presented.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return m_host->isPresented(); }));
    }

    void TearDown() override {
        // The base stops Storybook first, while the window still exists; resetting the window then
        // destroys m_host with it.
        PeerStorybookTest::TearDown();
        m_window.reset();
    }

    // Turns the asynchronous verification into a blocking call. The loop is run for up to 60
    // seconds, well above the 20 given to the verifier, so a slow page ends with the verifier's
    // own time-out message and not with "no answer".
    Result<void> verify(const std::string& url, double timeoutSeconds = 20, bool inWindow = true) {
        auto factory = offscreenDesignPageRenderPages(
            [this, inWindow]() -> OffscreenCaptureHost* { return inWindow ? m_host : nullptr; });
        // Declared before the verification handle so that it is destroyed after it: dropping an
        // unfinished verification calls the callback, which writes here.
        std::optional<Result<void>> outcome;
        auto running =
            DesignPageRenderVerifier::verify(factory, queue, url, 640, 480, timeoutSeconds,
                                             [&](Result<void> result) { outcome = std::move(result); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 60s));
        return outcome.value_or(fail("no answer"));
    }

    // The address is known only once startStorybook has set the connection, so this must be called
    // after it. A URL that cannot be formed becomes an empty string.
    std::string urlOf(const LiveDesignPageContent& content) {
        auto located = content;
        located.baseURL = connection.storybookURL;
        return designPagePreviewURL(located, {}).value_or("");
    }

    std::unique_ptr<Gtk::Window> m_window;
    OffscreenCaptureHost* m_host = nullptr;
};

TEST_F(DesignPageRenderVerifierE2ETest, ReportsRenderedThrowingEmptyAndUnknownPagesAsThePageSaysSo) {
    auto repository = test::makePeerRepository(test::kTailwindPeer);
    const auto rendered = page("badge", R"(import { Badge } from "@morvex/project/src/Badge";

export function Page() {
  return <main><Badge label="Verified" /></main>;
}
)");
    const auto throwing = page("broken", R"(export function Page(): JSX.Element {
  console.warn("about to break");
  throw new Error("The page broke on purpose");
}
)");
    const auto empty = page("blank", "export function Page() {\n  return null;\n}\n");
    // Only these three pages are written. The slug never-written, used at the end, is left out,
    // which makes it unknown to the harness.
    ASSERT_TRUE(DesignPageMaterializer().materializeAll({rendered, throwing, empty}, designRoot, repository));
    ASSERT_NO_FATAL_FAILURE(startStorybook(repository, "http://127.0.0.1:6290"));

    auto ready = verify(urlOf(rendered));
    EXPECT_TRUE(ready) << ready.error().message;
    // With no window on screen the page runs in none; its animation frames keep coming.
    auto windowless = verify(urlOf(rendered), 20, false);
    EXPECT_TRUE(windowless) << windowless.error().message;

    auto broken = verify(urlOf(throwing));
    ASSERT_FALSE(broken);
    // The thrown error's message comes first, then the recorded events as a JSON array on a line
    // of their own.
    EXPECT_TRUE(broken.error().message.starts_with("Page render failed: The page broke on purpose\nPreview "
                                                   "diagnostics: ["))
        << broken.error().message;
    // The warning was logged before the throw, so finding it shows that events from before the
    // failure are kept.
    EXPECT_NE(broken.error().message.find(R"({"kind":"console.warn","message":"about to break"})"),
              std::string::npos)
        << broken.error().message;

    // A page that renders nothing has still mounted: that is all this check proves.
    auto blank = verify(urlOf(empty));
    EXPECT_TRUE(blank) << blank.error().message;

    // A page the harness does not know shows its placeholder and never reports.
    const auto unknown = urlOf(page("never-written", ""));
    // No render event will come, so the wait runs to its full limit; 4 seconds keeps that short.
    auto silent = verify(unknown, 4);
    ASSERT_FALSE(silent);
    const std::string lead =
        "Timed out waiting for the page's render event at " + unknown +
        ". Source is retained; retry workspace_prepare_design_pages. Preview diagnostics: ";
    ASSERT_TRUE(silent.error().message.starts_with(lead)) << silent.error().message;
    // What follows the lead is the page's snapshot alone, so cutting off the lead's length must
    // leave text that parses as one JSON object.
    auto snapshot = parseJson(silent.error().message.substr(lead.size()));
    ASSERT_TRUE(snapshot && snapshot->is_object()) << silent.error().message;
    EXPECT_NE(snapshot->value("text", "").find("Ask your agent to design this page"), std::string::npos);
    EXPECT_EQ(snapshot->value("snapshotRuntime", false), true);
}

TEST_F(DesignPageRenderVerifierE2ETest, AnAddressThatDoesNotAnswerFailsWithTheLoadError) {
    // The address is free and no server is started on it, so the load itself fails. The message
    // then begins with "Page render failed", not with the time-out text.
    auto address = WorkspaceService::availableLocalAddress("http://127.0.0.1:6390");
    ASSERT_TRUE(address) << address.error().message;
    auto outcome = verify(*address + "/iframe.html?id=x&viewMode=story");
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().message.starts_with("Page render failed: ")) << outcome.error().message;
    EXPECT_TRUE(outcome.error().message.ends_with("\nPreview diagnostics: []")) << outcome.error().message;
}

// A page of a plain loopback server, verified in no window: the request goes
// past the web cache, and a server that never starts answering is given up
// after the request limit rather than the whole verification's.
TEST(DesignPageRenderRequestTest, ThePageIsRequestedFreshAndASilentServerTimesOut) {
    // This test has no fixture to set up GTK, so it does so itself before a page is made.
    ASSERT_TRUE(test::initGtk()) << "no display: UI tests run under xvfb-run";
    test::LoopbackHttpServer server;
    // The page announces the ready state by itself, as a rendered design page would. Its max-age
    // of an hour would allow a cache to answer the second request without asking the server.
    server.route("/iframe.html",
                 {.contentType = "text/html",
                  .body = "<script>window.dispatchEvent(new CustomEvent('morvex:preview-state', "
                          "{detail: {state: 'ready'}}));</script>",
                  .headers = {{"Cache-Control", "max-age=3600"}}});
    server.route("/silent.html", {.hang = true});
    // The 1 second here limits the request; the 20 passed to verify below limits the whole
    // verification.
    auto factory = offscreenDesignPageRenderPages([]() -> OffscreenCaptureHost* { return nullptr; }, 1s);
    GLibMainQueue queue;
    auto verify = [&](const std::string& path) {
        std::optional<Result<void>> outcome;
        auto running =
            DesignPageRenderVerifier::verify(factory, queue, server.baseURL() + path, 320, 240, 20,
                                             [&](Result<void> result) { outcome = std::move(result); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 30s));
        return outcome.value_or(fail("no answer"));
    };

    // Two rounds are needed: the first could fill a cache, and only the second could be answered
    // from it.
    for (int round = 0; round < 2; ++round) {
        auto ready = verify("/iframe.html");
        EXPECT_TRUE(ready) << ready.error().message;
    }
    std::vector<test::LoopbackHttpServer::Request> pages;
    for (const auto& request : server.requests())
        if (request.path == "/iframe.html") pages.push_back(request);
    // Fatal on a wrong count, because back() below must not be called on an empty list.
    ASSERT_EQ(pages.size(), 2u) << "the second verification was answered from the cache";
    EXPECT_EQ(test::LoopbackHttpServer::headerOf(pages.back(), "Cache-Control"), "no-cache");

    // Had the 20-second limit ended this, the text would begin with "Timed out waiting"; the exact
    // match shows that the request limit came first.
    auto silent = verify("/silent.html");
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, "Page render failed: The request timed out.\nPreview diagnostics: []");
}

} // namespace
} // namespace morvex
