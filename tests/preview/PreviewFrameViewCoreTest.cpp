/*
 * Checks the preview core of a single canvas item against a fake browser and surface that record
 * loads, scripts, handlers and covers, so no real page runs. A test builds the core with make,
 * edits the shared m_item, passes it on through update, and then reads what the browser recorded.
 * Together the tests settle when a page is loaded, reloaded, held behind a notice, covered by
 * cached markup or handed back.
 */
#include "preview/PreviewScriptSources.h"
#include "tests/preview/PreviewCoreFixture.h"

namespace morvex::test {
namespace {

const char* kStoryURL = "http://127.0.0.1:6006/iframe.html?id=button--primary&viewMode=story";

TEST_F(PreviewCoreTest, AStoryStartsLoadingAtOnceWithItsScripts) {
    int navigations = 0;
    FrameViewSetup setup;
    // The counter has to be in the setup before make, because the navigation has already been
    // reported by the time make returns.
    setup.onBrowserNavigation = [&](const Uuid&) { ++navigations; };
    make(storyItem(), setup);

    EXPECT_EQ(browser().loadedURLs, (std::vector<std::string>{kStoryURL}));
    EXPECT_EQ(navigations, 1);
    EXPECT_EQ(core().presentation(), PreviewPresentation::loading(PreviewPresentation::Surface::runtime));
    EXPECT_TRUE(browser().hasScript("window.__MORVEX_PREVIEW_TOKEN__ = \"" + core().previewMessageToken()));
    EXPECT_TRUE(browser().handlers.contains("morvexPreview"));
    EXPECT_TRUE(browser().handlers.contains("morvexDesignEditor"));
    EXPECT_EQ(m_surface.shownPage.get(), &browser());
    // The expected value holds one empty list: a single review with no entries, which differs from
    // no review at all.
    EXPECT_EQ(view().reviews, (std::vector<std::vector<std::string>>{{}}))
        << "no typed args, nothing to review";
    EXPECT_FALSE(browser().focusPermitted) << "a paused story leaves the keyboard to the canvas";
}

TEST_F(PreviewCoreTest, APooledWebViewIsAdoptedOnlyWhenItFits) {
    struct Case {
        const char* situation;
        CanvasNode item;
        bool pooledScripts;
        std::optional<std::string> staticHTML;
        bool isolate;
        bool adopted;
    };
    // A live story needs a pooled view with page scripts and no isolation. Cached story markup
    // needs one without scripts, and is adopted even when isolation is asked for. An HTML frame
    // takes a view with scripts although markup is supplied, so the item's kind counts as well as
    // the markup.
    const Case cases[] = {
        {"story", storyItem(), true, std::nullopt, false, true},
        {"story without page scripts", storyItem(), false, std::nullopt, false, false},
        {"isolated story", storyItem(), true, std::nullopt, true, false},
        {"cached story markup", storyItem(), false, "<p>x</p>", true, true},
        {"cached story markup, pooled with scripts", storyItem(), true, "<p>x</p>", false, false},
        {"cached HTML frame markup", htmlContentItem(), true, "<p>x</p>", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto pooled = std::make_shared<FakeBrowser>(PreviewBrowserSettings{c.pooledScripts, nullptr});
        FrameViewSetup setup;
        setup.reusingWebView = pooled;
        setup.staticHTML = c.staticHTML;
        setup.isolateComponentStorage = c.isolate;
        make(c.item, setup);
        EXPECT_EQ(core().webView() == pooled, c.adopted);
        // The first case is adopted, so there may be no newly made view yet. back() on an empty
        // list is undefined and is read only after a refusal.
        if (!c.adopted) {
            EXPECT_EQ(m_surface.made.back(), core().webView());
        }
    }
}

TEST_F(PreviewCoreTest, AnIsolatedViewGetsAStoreOfItsOwn) {
    FrameViewSetup setup;
    setup.isolateComponentStorage = true;
    make(storyItem(), setup);
    EXPECT_EQ(m_surface.dataStoresMade, 1);
    EXPECT_NE(browser().dataStore(), nullptr);
}

TEST_F(PreviewCoreTest, CachedMarkupLoadsFirstAgainstTheStoryAddress) {
    FrameViewSetup setup;
    setup.staticHTML = "<div>captured</div>";
    make(storyItem(), setup);
    EXPECT_EQ(core().presentation(), PreviewPresentation::loading(PreviewPresentation::Surface::cachedHTML));
    ASSERT_EQ(browser().loadedHTML.size(), 1u);
    EXPECT_EQ(browser().loadedHTML[0].first, "<div>captured</div>");
    // The second half of the pair is the address the markup is loaded against. With the story's
    // own address there, relative links resolve as they would on the live page.
    EXPECT_EQ(browser().loadedHTML[0].second, kStoryURL);
    EXPECT_EQ(core().lastStoryURL(), kStoryURL);
    EXPECT_TRUE(browser().loadedURLs.empty());
    EXPECT_TRUE(browser().scripts.empty()) << "captured markup runs no preview scripts";
    EXPECT_FALSE(browser().allowsContentJavaScript());

    // A content reload loads the story live, keeping the markup in front meanwhile.
    auto cached = core().webView();
    std::get<StoryArtboardContent>(m_item.content).args["label"] = "Changed";
    update();
    // The view with the captured markup runs no scripts, so the live story needs a different one.
    // The old view stays on as the cover meanwhile.
    EXPECT_NE(core().webView(), cached);
    EXPECT_EQ(core().representationCover(), cached);
    EXPECT_EQ(core().presentation(), PreviewPresentation::loading(PreviewPresentation::Surface::runtime));
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
    EXPECT_EQ(m_surface.shownCover, cached);
    // Cut off from the core, the covering page can no longer report loads or failures of its own
    // as if they came from the live story.
    EXPECT_EQ(static_cast<FakeBrowser&>(*cached).delegate, nullptr);

    // Another reload before the page is ready keeps the markup in front.
    auto first = core().webView();
    std::get<StoryArtboardContent>(m_item.content).args["label"] = "Again";
    update();
    EXPECT_EQ(core().representationCover(), cached);
    EXPECT_EQ(core().webView(), first) << "a runtime page reloads in place";
}

TEST_F(PreviewCoreTest, FrameKindsSetTheirBackgrounds) {
    make(htmlContentItem("<main style=\"background:#FFFFFF\"></main>", HTMLCanvasKind::frame));
    EXPECT_TRUE(core().hasWhiteContent());
    EXPECT_TRUE(browser().drawsBackground);
    EXPECT_TRUE(browser().allowsContentJavaScript());

    make(htmlContentItem("<p>text</p>", HTMLCanvasKind::text));
    EXPECT_FALSE(core().hasWhiteContent());
    EXPECT_FALSE(browser().drawsBackground) << "a loose layer shows the canvas around its content";
}

TEST_F(PreviewCoreTest, OnlyContentChangesReloadThePage) {
    make(storyItem({{"label", "Hi"}}));
    std::string token = core().previewMessageToken();
    struct Case {
        const char* change;
        std::function<void(CanvasNode&)> edit;
        double scale;
        bool reloads;
    };
    // Edits pile up on m_item from row to row. The scale stays at 2 after the zoom row, because
    // going back to 1 would add another zoom change to the later rows.
    const Case cases[] = {
        {"position", [](CanvasNode& n) { n.x = 300; }, 1, false},
        {"zoom", [](CanvasNode&) {}, 2, false},
        {"title", [](CanvasNode& n) { n.title = "Other"; }, 2, false},
        {"size", [](CanvasNode& n) { n.width = 640; }, 2, false},
        {"args", [](CanvasNode& n) { std::get<StoryArtboardContent>(n.content).args["label"] = "Bye"; }, 2,
         true},
        {"typed args",
         [](CanvasNode& n) { std::get<StoryArtboardContent>(n.content).args["count"] = "@morvex-json:2"; }, 2,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        std::size_t loads = browser().loadedURLs.size();
        c.edit(m_item);
        FrameViewUpdate update;
        update.item = m_item;
        update.scale = c.scale;
        core().update(update);
        EXPECT_EQ(browser().loadedURLs.size() > loads, c.reloads);
        EXPECT_EQ(core().previewMessageToken() != token, c.reloads) << "a reload gives the page a new token";
        token = core().previewMessageToken();
    }
    EXPECT_EQ(view().logicalSize, (CanvasSize{640, 300}));
    EXPECT_EQ(view().zoomScale, 2);
    // The prefixed string "@morvex-json:2" arrives as the number 2, not as text, and the plain
    // label is absent from this object.
    EXPECT_TRUE(browser().hasScript("({\"count\":2}, {}, [])")) << "typed args reach the page";
}

TEST_F(PreviewCoreTest, ANoticeHoldsTheContentUntilItGoes) {
    make(storyItem());
    becomeReady();
    PreviewNotice notice{"Storybook stopped", "", "wifi.slash", false, "Start", true, std::nullopt};

    std::get<StoryArtboardContent>(m_item.content).args["label"] = "Changed";
    // The changed args arrive together with the notice, so the core has to remember that the page
    // is out of date while it may not load.
    update(notice);
    EXPECT_EQ(browser().loadedURLs.size(), 1u) << "held: no reload even though the content changed";
    EXPECT_EQ(core().displayedNotice(), notice);
    EXPECT_TRUE(core().presentation().isLoading());

    update();
    EXPECT_EQ(browser().loadedURLs.size(), 2u)
        << "the first update without notice reloads the changed content";
    // m_item is unchanged since the last update, so a third load here would mean the held change
    // was not cleared by its reload.
    update();
    EXPECT_EQ(browser().loadedURLs.size(), 2u);
}

TEST_F(PreviewCoreTest, ControlsReadFromThePageLastUntilItReloads) {
    make(storyItem());
    becomeReady();
    StoryControlMetadata controls;
    StoryControl label;
    label.id = label.name = "label";
    label.kind = "text";
    controls.args.push_back(label);
    view().cachedStoryControlMetadata = controls;

    update();
    EXPECT_EQ(view().cachedStoryControlMetadata, controls) << "the same page keeps them";
    std::get<StoryArtboardContent>(m_item.content).args["label"] = "Changed";
    update();
    ASSERT_EQ(browser().loadedURLs.size(), 2u);
    EXPECT_FALSE(view().cachedStoryControlMetadata) << "the page they came from is gone";
}

// The second argument of update puts up the preparing placeholder. The args stay the same, so no
// reload is owed when it goes.
TEST_F(PreviewCoreTest, APageLoadedBeforeAHoldStays) {
    make(storyItem());
    update(std::nullopt, true);
    EXPECT_EQ(core().displayedNotice()->title, "Preparing preview…");
    update();
    EXPECT_EQ(browser().loadedURLs.size(), 1u) << "the content did not change while held";
    EXPECT_FALSE(core().displayedNotice());
}

TEST_F(PreviewCoreTest, ThePlaceholderIsForStoriesOnly) {
    make(htmlContentItem());
    std::size_t loads = browser().loadedHTML.size();
    std::get<HTMLArtboardContent>(m_item.content).html = "<main>New</main>";
    // The flag that holds a story neither shows a notice nor delays the load for HTML content.
    update(std::nullopt, true);
    EXPECT_EQ(browser().loadedHTML.size(), loads + 1);
    EXPECT_FALSE(core().displayedNotice());
}

TEST_F(PreviewCoreTest, MarkupTheEditorCommittedIsNotLoadedAgain) {
    make(htmlContentItem());
    std::size_t loads = browser().loadedHTML.size();
    auto& html = std::get<HTMLArtboardContent>(m_item.content);
    html.html = "<main>Edited in place</main>";
    // Has to be set before update runs. Without it the new markup would count as a change from
    // outside and be loaded over the page that already shows it.
    core().designEditorBridge().lastCommittedHTML = html.html;
    update();
    EXPECT_EQ(browser().loadedHTML.size(), loads);
}

TEST_F(PreviewCoreTest, HTMLFramesLoadTheirDocumentAndServeTheirProject) {
    make(htmlContentItem());
    auto project = m_home.root() / "project";
    std::filesystem::create_directories(project);
    FrameViewUpdate update;
    update.item = m_item;
    std::get<HTMLArtboardContent>(update.item.content).html = "<main>v2</main>";
    update.designSystemBaseURL = project;
    core().update(update);
    EXPECT_EQ(browser().assetRoot, project);
    ASSERT_FALSE(browser().loadedHTML.empty());
    EXPECT_NE(browser().loadedHTML.back().first.find("<main>v2</main>"), std::string::npos);
    // The closing slash matters: without it a relative link such as style.css would resolve beside
    // the project folder instead of inside it.
    EXPECT_EQ(browser().loadedHTML.back().second, "file://" + project.string() + "/");

    auto assets = m_home.root() / "assets";
    // The project folder is still set as well, so this shows which of the two wins.
    update.assetRepositoryRoot = assets;
    core().update(update);
    EXPECT_EQ(browser().assetRoot, assets);
}

TEST_F(PreviewCoreTest, HandingBackRetiresTheViewForGood) {
    make(storyItem());
    becomeReady();
    auto handed = core().releaseWebViewForReuse();
    ASSERT_EQ(handed, core().webView());
    EXPECT_TRUE(core().presentation().isRetired());
    EXPECT_EQ(browser().delegate, nullptr);
    EXPECT_TRUE(browser().handlers.empty());
    EXPECT_TRUE(browser().scripts.empty());
    EXPECT_FALSE(browser().assetRoot);
    EXPECT_FALSE(browser().visible);
    EXPECT_EQ(browser().loadedHTML.back().first, PreviewBrowser::kBlankDocument);
    EXPECT_EQ(m_surface.shownPage, nullptr);

    std::size_t loads = browser().loadedHTML.size();
    EXPECT_EQ(core().releaseWebViewForReuse(), handed) << "a second hand-back returns the same web view";
    EXPECT_EQ(browser().loadedHTML.size(), loads) << "and does nothing else";

    // A notice, a load failure and a suspension would each affect a live view. After retirement
    // none of them may bring it back, and the failure has no delegate left to reach.
    update(PreviewNotice{"Held", "", "clock", true, std::nullopt, true, std::nullopt});
    browser().fail("gone");
    core().setPreviewSuspended(true, nullptr);
    EXPECT_TRUE(core().presentation().isRetired());
    EXPECT_FALSE(core().isPreviewSuspended());
}

TEST_F(PreviewCoreTest, HandedBackCachedMarkupKeepsItsDocument) {
    FrameViewSetup setup;
    setup.staticHTML = "<p>x</p>";
    make(storyItem(), setup);
    core().releaseWebViewForReuse();
    // One load means that no blank document was put over the markup, unlike for a live story that
    // is handed back.
    EXPECT_EQ(browser().loadedHTML.size(), 1u);
    EXPECT_TRUE(core().presentation().showsCachedHTML());
}

} // namespace
} // namespace morvex::test
