/*
 * Follows a page from its load to the moment it is shown, and through what can go wrong on the
 * way: a load that never commits, a failed render, a missing picture, a page that stops answering,
 * a process that ends. A story counts as rendered once it posts ready with the current token, HTML
 * and web pages once their load finishes; a hand-off then has to complete before the core calls
 * the page ready. The tests move the clock, run the queue and answer requests by hand, so a step
 * left out leaves the page loading. Failures come out both as notices on the core and as states
 * reported to the view, and the two need not agree.
 */
#include "canvas/ThumbnailKey.h"
#include "platform/AtomicFile.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/ShareImageCapture.h"
#include "tests/preview/PreviewCoreFixture.h"

namespace morvex::test {
namespace {

TEST_F(PreviewCoreTest, AReadyPageIsShownOnceItHasDrawn) {
    make(storyItem());
    browser().commit();
    browser().finish();
    m_queue.runPending();
    EXPECT_TRUE(browser().asyncCalls.empty()) << "a story's finished load is not its rendered page";

    // The only time that passes in this test, so the latency reported at the end must be exactly
    // 40.
    advance(40);
    post("ready");
    m_queue.runPending();
    ASSERT_EQ(browser().asyncCalls.size(), 1u) << "fonts and two frames first";
    EXPECT_TRUE(core().presentation().isLoading());
    browser().answerAsync();
    ASSERT_EQ(browser().snapshots.size(), 1u) << "then a picture proves the page has drawn";
    browser().answerSnapshot(std::make_shared<TestImage>());

    EXPECT_TRUE(core().presentation().isReady());
    EXPECT_EQ(view().previewStates, (std::vector<std::optional<ArtboardPreviewFailure>>{std::nullopt}));
    ASSERT_EQ(view().latencies.size(), 1u);
    EXPECT_DOUBLE_EQ(view().latencies[0], 40);
    EXPECT_FALSE(m_surface.covers->loadingCoverVisible);
    EXPECT_FALSE(core().isLoadingPresentationCovered());
}

TEST_F(PreviewCoreTest, AHandOffWithoutAPictureAsksAgainThenShowsThePage) {
    // A story reports its render once: a picture that cannot be taken must
    // not keep its page covered, and anything waiting for it, for good.
    struct Case {
        const char* name;
        // One entry for each attempt, true for a picture and false for none. The first is asked
        // for after the async answer, each later one 250 after the last failure. {false, true} is
        // ready at the second attempt; {false, false, false} is ready after the third, although no
        // picture came.
        std::vector<bool> pictures;
    };
    for (const Case& test :
         {Case{"drawn on the second try", {false, true}}, Case{"never pictured", {false, false, false}}}) {
        SCOPED_TRACE(test.name);
        make(storyItem());
        browser().commit();
        post("ready");
        m_queue.runPending();
        browser().answerAsync();
        for (std::size_t attempt = 0; attempt < test.pictures.size(); ++attempt) {
            if (attempt > 0) advance(250);
            ASSERT_EQ(browser().snapshots.size(), 1u) << "attempt " << attempt;
            EXPECT_TRUE(core().presentation().isLoading());
            EXPECT_TRUE(core().isLoadingPresentationCovered());
            browser().answerSnapshot(test.pictures[attempt] ? std::make_shared<TestImage>() : nullptr);
        }
        EXPECT_TRUE(core().presentation().isReady());
        EXPECT_FALSE(core().isLoadingPresentationCovered());
    }
}

TEST_F(PreviewCoreTest, ARenderedPageHeldBehindANoticeIsShownAgainWhenItClears) {
    PreviewNotice checking{"Checking Storybook…", "", "network", true, std::nullopt, true, std::nullopt};
    struct Case {
        const char* name;
        // Brings the page to the point where the notice meets it: already shown, or rendered with
        // its hand-off still open. It acts on the current browser, so make() has to come first.
        std::function<void()> before;
    };
    const Case cases[] = {
        {"held once shown", [this] { becomeReady(); }},
        {"held during its hand-off",
         [this] {
             browser().commit();
             browser().finish();
             post("ready");
             m_queue.runPending();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(storyItem());
        c.before();
        update(checking);
        // Even a completed hand-off must not make the page ready while the notice is up.
        completeHandoff();
        EXPECT_TRUE(core().presentation().isLoading());
        // Counted before the notice clears. The core has to remember that the story rendered and
        // start the hand-off again by itself; a reload would only hide that it had forgotten.
        std::size_t loads = browser().loadedURLs.size();
        update();
        completeHandoff();
        EXPECT_TRUE(core().presentation().isReady()) << "a story says it rendered only once";
        EXPECT_EQ(browser().loadedURLs.size(), loads) << "the page itself stays";
    }

    // A page that has not rendered yet says so itself when it does.
    make(storyItem());
    update(checking);
    update();
    m_queue.runPending();
    EXPECT_TRUE(browser().asyncCalls.empty());
    EXPECT_TRUE(core().presentation().isLoading());
}

TEST_F(PreviewCoreTest, AStoryLoadThatNeverCommitsIsMadeAfreshThenFails) {
    make(storyItem());
    ASSERT_EQ(browser().loadedURLs.size(), 1u);
    const std::string url = browser().loadedURLs[0];
    // Two waits follow each other. At 10000 without a commit the load is stopped and made again;
    // the second load gets 50000 more, so the failure comes at 60000 in all. Each load is stopped
    // once and there is no third.
    advance(9999);
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    advance(1);
    ASSERT_EQ(browser().loadedURLs, (std::vector<std::string>{url, url})) << "the same page, asked for again";
    EXPECT_EQ(browser().stops, 1);
    advance(49999);
    EXPECT_FALSE(core().navigationFailure());
    advance(1);
    ASSERT_TRUE(core().navigationFailure()) << "a page that never answers is a failure, not a wait";
    EXPECT_FALSE(core().navigationFailure()->busy);
    EXPECT_EQ(browser().loadedURLs.size(), 2u);
    EXPECT_EQ(browser().stops, 2) << "and it is not left running";

    // The load made afresh that goes through is shown as any other.
    make(storyItem());
    advance(10000);
    browser().commit();
    browser().finish();
    post("ready");
    completeHandoff();
    EXPECT_TRUE(core().presentation().isReady());
    // Far beyond both waits: a load that went through must have ended the watch, or the page now
    // on show would be stopped and reported as failed.
    advance(60000);
    EXPECT_FALSE(core().navigationFailure());
    EXPECT_EQ(browser().loadedURLs.size(), 2u);
}

TEST_F(PreviewCoreTest, OnlyAStoryLoadIsWatched) {
    // Someone else's web page may be slow; that is its own affair.
    make(webPageItem());
    ASSERT_EQ(browser().loadedURLs.size(), 1u);
    advance(60000);
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    EXPECT_FALSE(core().navigationFailure());
}

TEST_F(PreviewCoreTest, AWebPageAddressOfAnotherSchemeLoadsNothingWhicheverRoadBringsIt) {
    make(webPageItem("view-source:file:///etc/passwd"));
    EXPECT_TRUE(browser().loadedURLs.empty());
    ASSERT_TRUE(core().displayedNotice());
    EXPECT_EQ(core().displayedNotice()->message,
              "Web pages load only http and https addresses, not “view-source:” ones.");
    // The callback holds its own share of this, so it stays valid however late it is called.
    // Neither the clock nor the queue moves before the check, so a value there means that the
    // capture answered before it returned.
    auto capture = std::make_shared<std::optional<Result<std::shared_ptr<const StillImage>>>>();
    ShareImageCapture::capture(m_view->core, true, m_queue, 100, std::nullopt,
                               [capture](auto result) { *capture = std::move(result); });
    ASSERT_TRUE(capture->has_value()) << "a capture says why at once";
    EXPECT_EQ(capture->value().error().message, core().displayedNotice()->message);

    // The address changed by a paste, a peer or an undo.
    std::get<WebPageContent>(m_item.content).url = " https://example.com/\n";
    update();
    EXPECT_EQ(browser().loadedURLs, (std::vector<std::string>{"https://example.com/"}));
    EXPECT_FALSE(core().displayedNotice());
    // The tab inside the scheme is removed before the scheme is judged, so the address is refused
    // and the notice names it as javascript. A check on the raw text would not see that scheme.
    std::get<WebPageContent>(m_item.content).url = "java\tscript:while(true){}";
    update();
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    EXPECT_EQ(browser().stops, 1) << "the earlier address's page stops loading";
    ASSERT_TRUE(core().displayedNotice());
    EXPECT_EQ(core().displayedNotice()->message,
              "Web pages load only http and https addresses, not “javascript:” ones.");
    // The same address as the last one loaded, yet it must not pass for unchanged: the refusal in
    // between stopped its page, so a second load is due.
    std::get<WebPageContent>(m_item.content).url = "https://example.com/";
    update();
    EXPECT_EQ(browser().loadedURLs.size(), 2u) << "the page loads afresh";
}

TEST_F(PreviewCoreTest, MessagesOfAnOlderDocumentOrAnotherWebViewAreDropped) {
    make(storyItem());
    std::string oldToken = core().previewMessageToken();
    // New args bring a new message token. A ready that still carries the old one must not start a
    // hand-off, which would show up as an async call.
    std::get<StoryArtboardContent>(m_item.content).args["label"] = "New";
    update();
    ASSERT_NE(core().previewMessageToken(), oldToken);
    browser().post(R"({"state":"ready","token":")" + oldToken + "\"}");
    m_queue.runPending();
    EXPECT_TRUE(browser().asyncCalls.empty());

    // A message handler left on a web view the view no longer shows.
    auto stale = browser().handlers.at("morvexPreview");
    core().releaseWebViewForReuse();
    stale(R"({"state":"ready","token":")" + core().previewMessageToken() + "\"}");
    m_queue.runPending();
    EXPECT_TRUE(browser().asyncCalls.empty());
}

TEST_F(PreviewCoreTest, AFailureThatRecoversQuicklyIsNeverReported) {
    make(storyItem());
    becomeReady();
    post("failed", R"(,"message":"Boom")");
    EXPECT_EQ(core().displayedNotice()->title, "Updating preview…");
    EXPECT_TRUE(core().presentation().isLoading());
    // A failure is held back for 1200 before it is reported, and the ready arrives within that
    // time. The 5000 that follow show that the held report was dropped and not merely delayed.
    advance(1000);
    post("ready");
    completeHandoff();
    advance(5000);
    EXPECT_FALSE(core().localRenderFailure());
    EXPECT_FALSE(core().displayedNotice());
    EXPECT_EQ(view().previewStates.back(), std::nullopt);
    for (const auto& state : view().previewStates)
        EXPECT_FALSE(state) << "no failure reached the canvas";
}

TEST_F(PreviewCoreTest, ALastingFailureBecomesABranchConflictAfterItSettles) {
    make(storyItem());
    becomeReady();
    view().setCapturesThumbnail(true);
    view().thumbnails.clear();
    post("failed", R"(,"message":"First")");
    // The second failure starts the wait again. At 1199 after it, which is 1699 after the first,
    // nothing has been reported; at 1200 one report goes out, with the message and kind of the
    // second.
    advance(500);
    post("failed", R"(,"message":"Second","kind":"missing")");
    advance(1199);
    EXPECT_EQ(view().previewStates.size(), 1u) << "only the ready report so far";
    advance(1);
    ASSERT_EQ(view().previewStates.size(), 2u);
    EXPECT_EQ(view().previewStates.back(), (ArtboardPreviewFailure{"Second", "missing"}));
    ASSERT_TRUE(core().localRenderFailure());
    EXPECT_EQ(core().displayedNotice(), core().localRenderFailure());
    EXPECT_EQ(core().displayedNotice()->title, "This preview may have a branch conflict");
    EXPECT_EQ(core().displayedNotice()->details, "Second");
    EXPECT_TRUE(
        core().displayedNotice()->message.starts_with("No users or branches recorded for this file."));
    EXPECT_EQ(view().thumbnails.back(), nullptr) << "no thumbnail will come from this page";

    // Sent with the failure already on show: the notice is rewritten in place. The branch context
    // takes over the head of the message from the fixed sentence about no users or branches, with
    // an empty line after it.
    FrameViewUpdate update;
    update.item = m_item;
    update.branchContext = "Ana on feature/cards";
    core().update(update);
    EXPECT_TRUE(core().displayedNotice()->message.starts_with("Ana on feature/cards\n\n"));

    post("ready");
    completeHandoff();
    EXPECT_FALSE(core().displayedNotice()) << "a page that recovers clears the notice";
}

TEST_F(PreviewCoreTest, AFailureUnderAServerNoticeKeepsTheNoticeButIsReported) {
    make(storyItem());
    becomeReady();
    PreviewNotice server{"Storybook is restarting", "", "clock", true, std::nullopt, true, std::nullopt};
    // The notice arrives with the page already loaded, so nothing reloads.
    update(server);
    // This message carries neither text nor kind, so the report uses a fixed sentence and the kind
    // render. The server's notice keeps its place on the screen, while the view still learns of
    // the failure after the usual 1200.
    post("failed");
    advance(1200);
    EXPECT_EQ(core().displayedNotice(), server);
    EXPECT_EQ(view().previewStates.back(), (ArtboardPreviewFailure{"This page could not render.", "render"}));
}

TEST_F(PreviewCoreTest, KnownArgKeysAreKeptBesideTheSnapshot) {
    make(storyItem());
    // The two lists go separate ways: keys is passed to the view for review, knownKeys is kept by
    // the core.
    post("properties", R"(,"keys":["size"],"knownKeys":["label","size"])");
    EXPECT_EQ(view().reviews.back(), (std::vector<std::string>{"size"}));
    EXPECT_EQ(core().knownArgKeys(), (std::set<std::string>{"label", "size"}));

    Uuid document = Uuid::random();
    // Binding a document replaces the keys gathered so far with those of its side file, here none.
    // That is why label and size do not appear beside count in what is written.
    core().configureSnapshotCache(document);
    post("properties", R"(,"keys":[],"knownKeys":["count"])");
    auto side = PreviewSnapshotStore::argsSideFile(*core().snapshotURL());
    EXPECT_EQ(*readFile(side), R"(["count"])") << "keys read back from the empty side file, then the new one";
    EXPECT_EQ(view().reviews.back(), std::vector<std::string>{});
}

TEST_F(PreviewCoreTest, TypedArgsAreAppliedWithTheKeysReadBack) {
    Uuid document = Uuid::random();
    // The prefix marks the value as JSON: the page is to receive the number 3, not a text.
    CanvasNode item = storyItem({{"count", "@morvex-json:3"}});
    auto snapshot = PreviewSnapshotStore::url(document, item.id, storedPictureFingerprint(item));
    // Written before the view exists, under the same document, id and fingerprint that the core
    // will use, so that binding the cache finds it. The keys read back then appear as the last
    // argument of the script, after the args.
    PreviewSnapshotStore::writeKnownArgKeys(snapshot, {"label"});
    make(item);
    EXPECT_TRUE(view().reviews.empty()) << "typed args are reviewed by the page";
    core().configureSnapshotCache(document);
    EXPECT_TRUE(browser().hasScript(R"(({"count":3}, {}, ["label"]))"));
    std::size_t loads = m_surface.snapshotLoads.size();
    core().configureSnapshotCache(document);
    EXPECT_EQ(m_surface.snapshotLoads.size(), loads) << "binding the same document again reads nothing";
}

TEST_F(PreviewCoreTest, PresentedPagesScrollTheStage) {
    FrameViewSetup setup;
    setup.presentationPreview = true;
    make(htmlContentItem(), setup);
    EXPECT_TRUE(browser().post(R"({"kind":"playScroll","deltaY":48})"));
    EXPECT_EQ(view().events.back(), "scroll 48.000000");

    make(storyItem());
    browser().post(R"({"kind":"playScroll","deltaY":48})");
    EXPECT_TRUE(view().events.empty()) << "only a presented page scrolls the stage";
}

// A page held in a script answers nothing, and neither does any other page
// of its process: a shared process ends, and its pages start again apart;
// a page alone in its process is the one that holds it, and is stopped.
TEST_F(PreviewCoreTest, APageThatStopsAnsweringStartsAgainApartAndIsStoppedThere) {
    make(storyItem());
    becomeReady();
    // Held by reference because browser() returns another object once the page has moved to a
    // process of its own.
    FakeBrowser& shared = browser();
    shared.held = true;
    advance(6000);
    ASSERT_EQ(shared.processEnds, 1) << "the held process ends, whichever of its pages holds it";
    EXPECT_FALSE(core().displayedNotice()) << "no page of a shared process is blamed";

    // The fake does not report the end by itself. The test marks it as intended and then delivers
    // the termination, and that is when the core makes the second browser and loads the page
    // there.
    shared.endedOnPurpose = true;
    shared.terminate();
    FakeBrowser& apart = browser();
    ASSERT_NE(&apart, &shared);
    EXPECT_TRUE(apart.settings.processOfItsOwn);
    EXPECT_EQ(apart.loadedURLs.size(), 1u) << "the page loads again at once";
    EXPECT_FALSE(core().displayedNotice());

    // From here the same 6000 of silence means something else. With no other page in the process
    // the hold can only be this page's, so the core stops it, shows the notice and reports a
    // render failure instead of moving it once more.
    apart.sharedProcess = false;
    apart.commit();
    apart.held = true;
    advance(6000);
    EXPECT_EQ(apart.processEnds, 1);
    ASSERT_TRUE(core().displayedNotice());
    EXPECT_EQ(core().displayedNotice()->title, "Preview unavailable");
    EXPECT_EQ(core().displayedNotice()->action, "Retry preview");
    EXPECT_EQ(view().previewStates.back()->kind, "render");
    update();
    // The list is empty, not one long, because the stopped browser has been replaced by one that
    // was given nothing to load.
    EXPECT_TRUE(browser().loadedURLs.empty()) << "nothing loads it again until a retry";
    EXPECT_EQ(core().displayedNotice()->title, "Preview unavailable");

    // This call is what allows the next update to load the page; the plain update above left it
    // stopped.
    core().prepareRetry();
    update();
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    EXPECT_TRUE(browser().settings.processOfItsOwn) << "a retry runs apart too";
    EXPECT_FALSE(core().displayedNotice());
    EXPECT_EQ(core().releaseWebViewForReuse(), nullptr) << "a process of its own ends with the view";
}

// A page found holding a process of its own holds any process it loads in:
// another capture of it gives up without loading anywhere; a live view of
// it, or the story with other args, loads only apart; a retry lets it load
// like any other again.
TEST_F(PreviewCoreTest, AStoryFoundNeverYieldingStaysOutOfSharedProcesses) {
    FrameViewSetup capture;
    capture.snapshotWorker = true;
    auto captureOf = [&](const CanvasNode& item) {
        make(item, capture);
        view().setCapturesThumbnail(true);
        // Run at once so that a capture that gives up has sent its null thumbnail, and one that
        // goes ahead has its address on the list, before the caller looks.
        m_queue.runPending();
    };
    CanvasNode looping = storyItem();
    captureOf(looping);
    // Alone in its process and silent for 6000, the story is put down as the one that holds it.
    // That record outlives the view: each step below makes a new one and is still judged by it.
    browser().sharedProcess = false;
    browser().held = true;
    browser().commit();
    advance(6000);
    ASSERT_TRUE(view().lastCaptureNeverAnswered) << "found alone in its own process";

    captureOf(storyItem());
    EXPECT_TRUE(browser().loadedURLs.empty()) << "another artboard of the story loads nowhere";
    ASSERT_EQ(view().thumbnails.size(), 1u);
    EXPECT_EQ(view().thumbnails[0], nullptr);
    EXPECT_TRUE(view().lastCaptureNeverAnswered) << "and gives up for good";
    EXPECT_EQ(core().displayedNotice()->title, "Preview unavailable");
    // As long as it took to condemn the first capture. With no page loaded there is nothing to
    // watch, so no process may be ended.
    advance(6000);
    EXPECT_EQ(browser().processEnds, 0) << "it held nothing";
    EXPECT_TRUE(browser().evaluated.empty()) << "nor was it asked anything";

    captureOf(storyItem({{"label", "Other"}}));
    EXPECT_EQ(browser().loadedURLs.size(), 1u) << "with args of its own the story loads";
    EXPECT_TRUE(browser().settings.processOfItsOwn) << "but apart";
    EXPECT_TRUE(view().thumbnails.empty());

    captureOf(
        CanvasNode::make("Card", 0, 0, 400, 300,
                         StoryArtboardContent{"http://127.0.0.1:6006", "card--plain", {}, {}, std::nullopt}));
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    EXPECT_FALSE(browser().settings.processOfItsOwn) << "another story loads as ever";

    make(storyItem());
    EXPECT_TRUE(browser().settings.processOfItsOwn) << "looked at, it runs apart";
    EXPECT_EQ(browser().loadedURLs.size(), 1u);

    // Called on the core of the live view, yet the capture made next in another view loads
    // normally: what is cleared belongs to the story and not to one view.
    core().prepareRetry();
    captureOf(storyItem());
    EXPECT_EQ(browser().loadedURLs.size(), 1u) << "a retry forgets the story";
    EXPECT_TRUE(view().thumbnails.empty());
}

TEST_F(PreviewCoreTest, NavigationFailuresShowTheReconnectingNotice) {
    make(storyItem());
    becomeReady();
    view().setCapturesThumbnail(true);
    view().thumbnails.clear();

    browser().fail("cancelled", "cancelled");
    EXPECT_TRUE(core().presentation().isReady()) << "a load replaced by another is no failure";

    // The end of a process is reported at once, without the 1200 that a failed render waits. The
    // notice has no details until a later failure brings a text of its own.
    browser().terminate();
    EXPECT_TRUE(core().presentation().isLoading());
    ASSERT_TRUE(core().displayedNotice());
    EXPECT_EQ(core().displayedNotice()->title, "Reconnecting preview…");
    EXPECT_FALSE(core().displayedNotice()->details);
    EXPECT_EQ(view().previewStates.back(), (ArtboardPreviewFailure{"Preview process stopped", "connection"}));
    EXPECT_EQ(view().thumbnails, (std::vector<std::shared_ptr<const StillImage>>{nullptr}));

    browser().fail("Could not connect: Connection refused");
    EXPECT_EQ(core().displayedNotice()->details, "Could not connect: Connection refused");

    update();
    EXPECT_TRUE(core().displayedNotice()) << "an update without changes shows the failure again";
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    // The failure lasts through plain updates, which leave the loads at 1. After this call the
    // next update loads the page a second time and the failure is gone.
    core().prepareRetry();
    update();
    EXPECT_EQ(browser().loadedURLs.size(), 2u) << "the retry reloads";
    EXPECT_FALSE(core().navigationFailure());
}

TEST_F(PreviewCoreTest, AFailureWaitsBehindAConnectionNotice) {
    make(storyItem());
    becomeReady();
    PreviewNotice server{"Storybook stopped", "", "wifi.slash", false, "Start", true, std::nullopt};
    update(server);
    // Recorded at once but kept behind the server's notice; it comes forward when the next update
    // arrives without one.
    browser().fail("Connection refused");
    EXPECT_EQ(core().displayedNotice(), server);
    update();
    EXPECT_EQ(core().displayedNotice()->title, "Reconnecting preview…");
}

TEST_F(PreviewCoreTest, FinishingALoadEndsTheLoadingOfFramesAndWebPagesButNotOfStories) {
    for (const auto& item : {htmlContentItem(), webPageItem()}) {
        SCOPED_TRACE(item.title);
        make(item);
        browser().commit();
        // For these two kinds of item the finished load does what a posted ready does for a story:
        // it opens the hand-off.
        browser().finish();
        completeHandoff();
        EXPECT_TRUE(core().presentation().isReady());
        EXPECT_FALSE(m_surface.covers->loadingCoverVisible) << "nothing grey stays over the page";
    }

    make(storyItem());
    browser().commit();
    browser().finish();
    m_queue.runPending();
    EXPECT_TRUE(core().presentation().isLoading());
    // The finished load is not ignored for a story: this script is the first to reach the page.
    // The optional call does nothing on a page that has not defined the function.
    EXPECT_EQ(browser().evaluated.front(), "window.__morvexSetComponentPlaying?.(false)");
}

TEST_F(PreviewCoreTest, EventsOfAReplacedWebViewAreIgnored) {
    FrameViewSetup setup;
    setup.staticHTML = "<p>cached</p>";
    make(storyItem(), setup);
    // Kept alive here after the core has moved to the live page, so that a late event can come
    // from a browser that still exists but is no longer the core's.
    auto cached = std::static_pointer_cast<FakeBrowser>(core().webView());
    std::get<StoryArtboardContent>(m_item.content).args["label"] = "Live";
    update();
    PreviewBrowserDelegate& delegate = core();
    delegate.browserDidFail(*cached, Error{"late failure", "load-failed"});
    EXPECT_FALSE(core().navigationFailure());
    EXPECT_TRUE(core().presentation().isLoading());
}

TEST_F(PreviewCoreTest, TheCopyPromptLinkFillsTheClipboardAndStays) {
    make(webPageItem());
    PreviewBrowserDelegate& delegate = core();
    using Type = PreviewBrowserDelegate::NavigationType;
    // The link is a command and not a place to go, so the navigation is cancelled even though the
    // click succeeds.
    EXPECT_EQ(delegate.decidePolicy(browser(), "morvex://copy-connection", Type::linkActivated),
              PreviewBrowserDelegate::PolicyDecision::cancel);
    ASSERT_EQ(m_surface.clipboard.size(), 1u);
    EXPECT_NE(m_surface.clipboard[0].find("http://127.0.0.1:7357/mcp"), std::string::npos);
    EXPECT_EQ(browser().evaluated.back(),
              "document.getElementById('copy-prompt').textContent = 'Copied! Paste into your agent'");

    // With the clipboard refusing the text, the script that makes the button say Copied must not
    // run.
    m_surface.clipboardAccepts = false;
    std::size_t scripts = browser().evaluated.size();
    delegate.decidePolicy(browser(), "morvex://copy-connection", Type::linkActivated);
    EXPECT_EQ(browser().evaluated.size(), scripts) << "a refused copy leaves the button alone";

    // A clicked web link is cancelled in the preview and opened outside it. The same address with
    // the type other is let through, so the page can still load its own content.
    EXPECT_EQ(delegate.decidePolicy(browser(), "https://storybook.js.org/docs", Type::linkActivated),
              PreviewBrowserDelegate::PolicyDecision::cancel);
    EXPECT_EQ(m_surface.opened, (std::vector<std::string>{"https://storybook.js.org/docs"}));
    EXPECT_EQ(delegate.decidePolicy(browser(), "https://storybook.js.org/docs", Type::other),
              PreviewBrowserDelegate::PolicyDecision::allow);
}

TEST_F(PreviewCoreTest, AFailedStaticPageFallsBackToTheLivePage) {
    FrameViewSetup setup;
    setup.staticHTML = "<p>cached</p>";
    make(storyItem(), setup);
    // Holding the pointer keeps the old browser's address from being used again for the new one,
    // which would spoil the comparison below.
    auto cached = core().webView();
    // Failing cached markup is answered with a new browser that loads the story's live address
    // once, with no cover left over and no failure kept.
    browser().fail("markup failed");
    EXPECT_NE(core().webView(), cached);
    EXPECT_FALSE(core().presentation().showsCachedHTML());
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    EXPECT_EQ(core().representationCover(), nullptr);
    EXPECT_FALSE(core().navigationFailure()) << "a static page's failure is no connection problem";
}

} // namespace
} // namespace morvex::test
