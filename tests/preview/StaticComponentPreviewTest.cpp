/*
 * These tests follow a component from its live page to a still page made of its captured markup,
 * with fake browsers whose answers the test gives by hand. The steps have a fixed order: the page
 * becomes ready, time passes, the story's controls and the snapshot are answered, and then the
 * capture script is asked for. Its answer makes the core load the markup in a second browser, with
 * the live page kept as a cover until the hand-off. The other tests break into this path at
 * different points, by holding the component, failing a step or withdrawing the request, and check
 * which page is left showing.
 */
#include "preview/StaticComponentPreview.h"

#include "document/CanvasNodeAccessors.h"
#include "preview/PageAnswerDeadline.h"
#include "tests/preview/PreviewCoreFixture.h"

#include <functional>

namespace morvex::test {
namespace {

// The same page twice: first as the script's answer, a JSON string with its quotes, then as the
// markup decoded from it.
constexpr const char* kCapturedAnswer = R"("<!doctype html><html><body><p>still</p></body></html>")";
constexpr const char* kCapturedMarkup = "<!doctype html><html><body><p>still</p></body></html>";

// A ready story view whose canvas asked for its still markup.
class StaticPreviewTest : public PreviewCoreTest {
  protected:
    // The callback is set after make(), which provides the view, and before the page is ready, so
    // no capture can be missed. The markup collects in `captured` across calls, so a test that
    // makes several views clears it between them.
    void makeRequested(const CanvasNode& item, FrameViewSetup setup = {}) {
        make(item, setup);
        view().callbacks.onStaticHTMLReady = [this](const std::string& html) { captured.push_back(html); };
        view().setStaticPreviewRequested(true);
        becomeReady();
    }
    // Lets the snapshot run and answers it; true when the capture script was asked for.
    bool snapshotAsksForMarkup() {
        // The order matters: the snapshot is asked for only after the controls have answered.
        // False can mean that no snapshot was waiting or that the page's latest call was another
        // script.
        advance(700);
        answerStoryControls();
        if (!browser().answerSnapshot(std::make_shared<TestImage>("page"))) return false;
        return !browser().asyncCalls.empty() &&
               browser().asyncCalls.back().first == StaticComponentPreview::captureScript();
    }
    // Runs the capture with `answer` and the still page's load to its hand-off.
    void captureAndShow(Result<std::string> answer = std::string(kCapturedAnswer)) {
        // A failed ASSERT here leaves only this helper and not the test, so callers check the
        // resulting presentation themselves.
        ASSERT_TRUE(snapshotAsksForMarkup());
        browser().answerAsync(std::move(answer));
        browser().commit();
        browser().finish();
        completeHandoff();
    }

    std::vector<std::string> captured;
};

TEST_F(StaticPreviewTest, AReadyComponentSwitchesToItsMarkupBehindTheLivePage) {
    makeRequested(storyItem());
    // Held from before the capture, to tell the two pages apart after the switch.
    auto live = core().webView();
    ASSERT_TRUE(snapshotAsksForMarkup());
    browser().answerAsync(std::string(kCapturedAnswer));

    EXPECT_EQ(captured, (std::vector<std::string>{kCapturedMarkup}));
    ASSERT_EQ(view().thumbnails.size(), 1u) << "the thumbnail follows the capture";
    auto still = m_surface.lastBrowser();
    ASSERT_NE(still, live);
    EXPECT_EQ(core().webView(), still);
    EXPECT_EQ(core().representationCover(), live) << "the live page stays in front until the still one drew";
    // The still page gets neither scripts nor the message handler, so it cannot report to the core
    // as a live page does.
    EXPECT_FALSE(still->settings.allowsContentJavaScript);
    EXPECT_TRUE(still->scripts.empty());
    EXPECT_FALSE(still->handlers.contains(PreviewFrameViewCore::kPreviewHandlerName));
    ASSERT_EQ(still->loadedHTML.size(), 1u);
    EXPECT_EQ(still->loadedHTML[0].first, kCapturedMarkup);
    // The story's own address goes with the markup, so that relative references in it still
    // resolve.
    EXPECT_EQ(still->loadedHTML[0].second, core().lastStoryURL());
    EXPECT_EQ(core().presentation(), PreviewPresentation::loading(PreviewPresentation::Surface::cachedHTML));

    still->commit();
    still->finish();
    completeHandoff();
    EXPECT_EQ(core().representationCover(), nullptr);
    EXPECT_TRUE(core().presentation().isReady());
    EXPECT_TRUE(core().presentation().showsCachedHTML());
    // Far longer than the 700 ms after which a live page's snapshot is due.
    advance(5000);
    EXPECT_TRUE(still->snapshots.empty()) << "a still page is not captured again";
}

TEST_F(StaticPreviewTest, OnlyAnUnheldLiveComponentIsCaptured) {
    // `before` runs once the page is ready but before its snapshot. `captures` says whether the
    // script is asked for, `switches` whether another browser is made for the result. The snapshot
    // worker separates the two: it delivers the markup but stays on its live page.
    struct Case {
        std::string name;
        CanvasNode item;
        std::function<void(TestFrameView&)> before;
        bool captures;
        bool switches;
    };
    // A press that is neither dragged nor released is enough to hold the capture back.
    auto moveStarted = [](TestFrameView& view) {
        PreviewFrameViewCore::Pointer press;
        press.point = {100, 10};
        view.core->mouseDown(press, true);
    };
    const std::vector<Case> cases{
        {"requested", storyItem(), [](TestFrameView&) {}, true, true},
        {"playing", storyItem(), [](TestFrameView& view) { view.setPlaying(true); }, false, false},
        {"being moved", storyItem(), moveStarted, false, false},
        {"an HTML frame", htmlContentItem(), [](TestFrameView&) {}, false, false},
        {"a snapshot worker", storyItem(), [](TestFrameView& view) { view.setSnapshotWorker(true); }, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        captured.clear();
        makeRequested(c.item);
        // Turned on so that the HTML frame is not passed over merely because its thumbnail was not
        // wanted.
        if (htmlContent(c.item)) view().setCapturesThumbnail(true);
        c.before(view());
        // Counted after the view has its live browser, so that only one made for the still page
        // adds to it.
        std::size_t made = m_surface.made.size();
        bool asked = snapshotAsksForMarkup();
        EXPECT_EQ(asked, c.captures);
        if (asked) browser().answerAsync(std::string(kCapturedAnswer));
        EXPECT_EQ(captured.size(), c.captures ? 1u : 0u);
        EXPECT_EQ(m_surface.made.size() > made, c.switches);
    }
}

TEST_F(StaticPreviewTest, AFailedOrStaleCaptureLeavesTheLivePage) {
    struct Case {
        std::string name;
        Result<std::string> answer;
        bool pageFailsMeanwhile;
        bool reportsThumbnail;
    };
    // A capture that fails costs only the still page: the snapshot taken before it is still
    // reported as the thumbnail. When the page itself fails in the meantime, the picture is
    // dropped too.
    const std::vector<Case> cases{
        {"script error", std::unexpected(Error{"capture threw", "script"}), false, true},
        {"no document", std::string("null"), false, true},
        {"page failed meanwhile", std::string(kCapturedAnswer), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        captured.clear();
        makeRequested(storyItem());
        auto live = core().webView();
        ASSERT_TRUE(snapshotAsksForMarkup());
        // Posted between the question and its answer, so a perfectly good answer arrives for a
        // page that has since failed.
        if (c.pageFailsMeanwhile) post("failed");
        browser().answerAsync(c.answer);
        EXPECT_TRUE(captured.empty());
        EXPECT_EQ(core().webView(), live);
        EXPECT_FALSE(core().presentation().showsCachedHTML());
        EXPECT_EQ(view().thumbnails.size(), c.reportsThumbnail ? 1u : 0u);
    }
}

TEST_F(StaticPreviewTest, WithdrawingTheRequestBringsTheLivePageBackOnlyFromTheStillOne) {
    makeRequested(storyItem());
    view().setStaticPreviewRequested(false);
    // The one address is the first load; a second would mean the page was needlessly reloaded.
    EXPECT_EQ(browser().loadedURLs.size(), 1u) << "a live page shown stays as it is";

    view().setStaticPreviewRequested(true);
    captureAndShow();
    ASSERT_TRUE(core().presentation().showsCachedHTML());
    // Copied before the request is withdrawn, as that starts a load of its own.
    std::string url = *core().lastStoryURL();
    view().setStaticPreviewRequested(false);
    EXPECT_FALSE(core().presentation().showsCachedHTML());
    EXPECT_TRUE(browser().allowsContentJavaScript());
    // The live page was let go at the hand-off, so the story has to be loaded again, with scripts
    // allowed.
    EXPECT_EQ(browser().loadedURLs, (std::vector<std::string>{url}));
}

TEST_F(StaticPreviewTest, AStillPageThatFailsIsRejectedOnceUntilTheNextLoad) {
    makeRequested(storyItem());
    auto live = core().webView();
    ASSERT_TRUE(snapshotAsksForMarkup());
    browser().answerAsync(std::string(kCapturedAnswer));
    auto& still = static_cast<FakeBrowser&>(*core().webView());
    // Failing after the commit but before the finish catches the still page while the live one is
    // still its cover, which is why the live page can return without a reload.
    still.commit();
    still.fail("markup failed");

    EXPECT_EQ(core().webView(), live) << "the kept live page comes back as it was";
    EXPECT_EQ(core().representationCover(), nullptr);
    EXPECT_TRUE(core().presentation().isReady());
    EXPECT_FALSE(core().presentation().showsCachedHTML());
    EXPECT_TRUE(core().staticPreviewRejected());
    EXPECT_TRUE(browser().handlers.contains(PreviewFrameViewCore::kPreviewHandlerName));
    EXPECT_FALSE(core().canMakeStaticPreview());

    captured.clear();
    // Asking anew does not lift the rejection; otherwise markup that cannot be shown would be
    // captured and fail over and over.
    view().setStaticPreviewRequested(false);
    view().setStaticPreviewRequested(true);
    EXPECT_FALSE(snapshotAsksForMarkup()) << "no second attempt before the next load";

    // Changed arguments make the update load the story again, and that load clears the rejection.
    std::get<StoryArtboardContent>(m_item.content).args["label"] = "Other";
    update();
    EXPECT_FALSE(core().staticPreviewRejected());
}

TEST_F(StaticPreviewTest, AStillPageFollowsNoLink) {
    makeRequested(storyItem());
    captureAndShow();
    PreviewBrowserDelegate& delegate = core();
    using Type = PreviewBrowserDelegate::NavigationType;
    EXPECT_EQ(delegate.decidePolicy(browser(), "https://example.com/", Type::linkActivated),
              PreviewBrowserDelegate::PolicyDecision::cancel);
    // The link is not handed to anything outside the preview either.
    EXPECT_TRUE(m_surface.opened.empty());
}

TEST_F(StaticPreviewTest, PausedHTMLIsTheMarkupOfThePageOnceReady) {
    struct Case {
        std::string name;
        // None: the page never answers (a script of its own keeps it busy).
        std::optional<Result<std::string>> answer;
        Result<std::string> expected;
    };
    // Of an expected error only the code is compared, so the messages are left empty.
    const std::vector<Case> cases{
        {"a document", std::string(kCapturedAnswer), std::string(kCapturedMarkup)},
        {"no document", std::string("null"), std::unexpected(Error{"", "unreadable"})},
        {"script error", std::unexpected(Error{"threw", "script"}), std::unexpected(Error{"", "script"})},
        {"no answer", std::nullopt, std::unexpected(Error{"", kPageUnresponsiveCode})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(storyItem());
        // Two layers: an empty optional means the callback has not run, while a Result inside it
        // holds the markup or the error.
        std::optional<Result<std::string>> result;
        StaticComponentPreview::capturePausedHTML(
            view().core, m_queue, [&](Result<std::string> html) { result = std::move(html); });
        advance(500);
        EXPECT_FALSE(result) << "it waits for the page";
        EXPECT_TRUE(browser().asyncCalls.empty());
        becomeReady();
        advance(50);
        ASSERT_EQ(browser().asyncCalls.size(), 1u);
        EXPECT_EQ(browser().asyncCalls.front().first, StaticComponentPreview::captureScript());
        if (c.answer) {
            browser().answerAsync(*c.answer);
        } else {
            // One millisecond short of the patience there is still no result, and the next one
            // brings the error. The patience runs from the question to the page, not from the call
            // above: the 500 ms spent waiting for the page are not taken off it.
            advance(
                static_cast<int>(std::chrono::milliseconds(StaticComponentPreview::kMarkupPatience).count()) -
                1);
            EXPECT_FALSE(result);
            advance(1);
        }
        ASSERT_TRUE(result);
        ASSERT_EQ(result->has_value(), c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(**result, *c.expected);
        else
            EXPECT_EQ(result->error().code, c.expected.error().code);
    }
}

TEST(StaticComponentPreviewTest, OnlyAStringAnswerIsMarkup) {
    EXPECT_EQ(StaticComponentPreview::capturedMarkup(R"("<p>\u00e9</p>")"), "<p>\xc3\xa9</p>");
    EXPECT_FALSE(StaticComponentPreview::capturedMarkup("null"));
    EXPECT_FALSE(StaticComponentPreview::capturedMarkup("{\"html\":\"<p></p>\"}"));
    EXPECT_FALSE(StaticComponentPreview::capturedMarkup("not json"));
}

} // namespace
} // namespace morvex::test
