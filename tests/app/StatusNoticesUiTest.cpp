#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "inspector/story/StoryInspectorView.h"
#include "platform/AtomicFile.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "sidebar/PreviewRecoverySummary.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "store/PreviewHealthNotice.h"
#include "store/StoryControlsLoader.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

constexpr const char* kIndex =
    R"({"v":5,"entries":{)"
    R"("stub--box":{"id":"stub--box","title":"Stub","name":"Box","type":"story"},)"
    R"("stub--card":{"id":"stub--card","title":"Stub","name":"Card","type":"story"}}})";

// The same with the story "stub--gone" back.
constexpr const char* kIndexWithGone =
    R"({"v":5,"entries":{)"
    R"("stub--box":{"id":"stub--box","title":"Stub","name":"Box","type":"story"},)"
    R"("stub--card":{"id":"stub--card","title":"Stub","name":"Card","type":"story"},)"
    R"("stub--gone":{"id":"stub--gone","title":"Stub","name":"Gone","type":"story"}}})";

// A story of a library that renders slowly: its preview shows nothing, and
// knows no controls, until the test calls renderStory() in the page.
constexpr const char* kSlowStory = R"html(<!doctype html>
<html><body style="margin:0;background:white">
<div id="storybook-root"><div style="width:160px;height:90px;background:rgb(0,200,0)"></div></div>
<script>
  const handlers = {};
  const id = new URLSearchParams(location.search).get('id');
  const story = { id, argTypes: { label: { name: 'label', type: { name: 'string' }, control: 'text' } },
                  initialArgs: { label: 'Box' } };
  const preview = {
    channel: {
      on(name, handler) { (handlers[name] ||= []).push(handler); },
      emit(name, payload) { for (const handler of handlers[name] || []) handler(payload); },
    },
    currentRender: { phase: 'rendering', story },
    storyStoreValue: {},
  };
  window.__STORYBOOK_PREVIEW__ = preview;
  window.renderStory = () => {
    preview.storyStore = { loadStory: async () => story, projectAnnotations: {} };
    preview.currentRender.phase = 'completed';
    preview.channel.emit('storyRendered');
    return true;
  };
</script>
</body></html>)html";

// The running application's tab over a stand-in Storybook on this computer:
// what its notices say while that Storybook comes and goes, and while its
// stories render. Its window has the focus, or its previews would pause.
class StatusNoticesUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        auto page = readFile(sourcePath("tests/preview/fixtures/storybook/iframe.html"));
        ASSERT_TRUE(page);
        m_page = *page;
        serve(*m_storybook);
    }

    void serve(LoopbackHttpServer& server) {
        server.route("/iframe.html", {.contentType = "text/html", .body = m_page});
        server.route("/index.json", {.body = kIndex});
    }
    Uuid addStory(const std::string& storyID, double x) {
        auto id =
            model().add(CanvasNode::make(storyID, x, 0, 300, 200,
                                         StoryArtboardContent{m_storybook->baseURL(), storyID, {}, {}, {}}),
                        false);
        EXPECT_TRUE(id);
        return id.value_or(Uuid());
    }
    PreviewFrameView* frame(const Uuid& id) {
        auto mounted = core().artboards().find(id);
        return mounted == core().artboards().end() ? nullptr
                                                   : dynamic_cast<PreviewFrameView*>(mounted->second.get());
    }
    bool ready(const Uuid& id) {
        auto* view = frame(id);
        return view && view->core().presentation().isReady();
    }
    // One health check of the tab, as its loop makes every few seconds, to its end.
    [[nodiscard]] bool checkHealth() {
        auto ended = std::make_shared<bool>(false);
        store().checkConnectionHealth([ended] { *ended = true; });
        return runMainLoopUntil([&] { return *ended; });
    }
    // Health checks until the tab reports `health`. A check that meets a
    // bootstrap under way (the refresh a workspace recovery runs about a
    // second after connecting) leaves the report to it, which comes once it ends.
    [[nodiscard]] bool checkHealthUntil(PreviewHealth health) {
        for (int attempt = 0; attempt < 5 && store().previewHealth() != health; ++attempt) {
            if (!checkHealth()) return false;
            if (!runMainLoopUntil(
                    [&] { return store().catalogLoadPhase() == AppStore::CatalogLoadPhase::idle; }))
                return false;
        }
        return store().previewHealth() == health;
    }
    // The canvas's full reload passes since its recording started.
    std::size_t reloadPasses() {
        const auto& samples = core().performance().samples();
        auto found = samples.find("reload");
        return found == samples.end() ? 0 : found->second.size();
    }
    // Whether every one of the previews carries the notice of the connection `health`.
    bool showConnection(const std::vector<Uuid>& ids, PreviewHealth health) {
        return std::all_of(ids.begin(), ids.end(), [&](const Uuid& id) {
            auto* view = frame(id);
            return view && view->core().connectionNotice() == previewHealthNotice(health);
        });
    }
    // Whether a shown label under `root` reads `text`.
    static bool shows(Gtk::Widget& root, const std::string& text) {
        return findShown<Gtk::Label>(
                   root, [&](Gtk::Label& label) { return std::string(label.get_text()) == text; }) != nullptr;
    }

    // The server goes while the previews reload, and comes back at the same
    // address; `reconnect` is the road by which the tab finds it again.
    void restartStorybookAndReconnect(const std::function<void()>& reconnect) {
        store().setLibrarySidebarTab(LibrarySidebarTab::components);
        Uuid box = addStory("stub--box", 0);
        Uuid card = addStory("stub--card", 340);
        core().fitAll();
        ASSERT_TRUE(runMainLoopUntil([&] { return store().previewHealth() == PreviewHealth::connected; }));
        ASSERT_TRUE(runMainLoopUntil([&] { return ready(box) && ready(card); }));

        // The server goes; the pages, reloading meanwhile, cannot reach it.
        std::uint16_t port = m_storybook->port();
        m_storybook.reset();
        core().reloadLiveStoryPreviews(std::nullopt, std::nullopt);
        ASSERT_TRUE(runMainLoopUntil([&] { return store().previewFailures().size() == 2; }));
        auto& sidebar = tab->shell().librarySidebar();
        // The sidebar rebuilds its summary before it paints. On a loaded machine
        // the tab's own health loop may find the server gone first; from then on
        // the connection notice explains every preview and the count is not shown.
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(sidebar.gobj())));
        if (store().previewHealth() == PreviewHealth::connected) {
            EXPECT_TRUE(shows(*sidebar.recoverySummary(), "2 artboards need attention"))
                << "true while they fail";
        }
        ASSERT_TRUE(checkHealthUntil(PreviewHealth::offline));

        // It is back where it was.
        m_storybook = std::make_unique<LoopbackHttpServer>(port);
        serve(*m_storybook);
        std::optional<std::size_t> mostAffected;
        auto watch = store().observe([&](AppStore::Published) {
            if (store().previewHealth() == PreviewHealth::connected)
                mostAffected = std::max(mostAffected.value_or(0), store().affectedPreviewItems().size());
        });
        reconnect();
        ASSERT_EQ(store().previewHealth(), PreviewHealth::connected);
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(sidebar.gobj())));
        EXPECT_TRUE(sidebar.recoverySummary()->isEmpty()) << "while the previews load again";
        ASSERT_TRUE(runMainLoopUntil([&] { return ready(box) && ready(card); }));
        EXPECT_EQ(mostAffected, 0u) << "at no time since the server answered again";
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(sidebar.gobj())));
        EXPECT_TRUE(sidebar.recoverySummary()->isEmpty());
    }

    std::string m_page;
    std::unique_ptr<LoopbackHttpServer> m_storybook = std::make_unique<LoopbackHttpServer>();
};

TEST_F(StatusNoticesUiTest, AfterStorybookRestartsNoArtboardIsSaidToNeedAttentionForTheTimeItWasAway) {
    restartStorybookAndReconnect([&] { ASSERT_TRUE(checkHealthUntil(PreviewHealth::connected)); });
}

// A moved checkout or a stale catalog reads the index again without asking
// for a reload; the server found back that way still reloads what failed.
TEST_F(StatusNoticesUiTest, AServerFoundBackWhileReadingTheIndexAgainReloadsWhatFailedMeanwhile) {
    restartStorybookAndReconnect([&] {
        auto ended = std::make_shared<bool>(false);
        store().ensureStorybookReadyAndWait(false, false, [ended] { *ended = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return *ended; }));
    });
}

// The connection shows only in the notices over the previews: on a large
// canvas a pass over every item for each change of it held the window.
TEST_F(StatusNoticesUiTest, StorybookGoingAndComingBackChangesThePreviewNoticesWithoutReloadingTheCanvas) {
    Uuid box = addStory("stub--box", 0);
    Uuid card = addStory("stub--card", 340);
    core().fitAll();
    ASSERT_TRUE(runMainLoopUntil([&] { return store().previewHealth() == PreviewHealth::connected; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return ready(box) && ready(card); }));
    ASSERT_TRUE(showConnection({box, card}, PreviewHealth::connected));
    core().performance().start();

    std::uint16_t port = m_storybook->port();
    m_storybook.reset();
    ASSERT_TRUE(checkHealthUntil(PreviewHealth::offline));
    EXPECT_TRUE(showConnection({box, card}, PreviewHealth::offline));
    EXPECT_EQ(reloadPasses(), 0u) << "going offline changes the notices alone";

    m_storybook = std::make_unique<LoopbackHttpServer>(port);
    serve(*m_storybook);
    ASSERT_TRUE(checkHealthUntil(PreviewHealth::connected));
    EXPECT_TRUE(showConnection({box, card}, PreviewHealth::connected));
    EXPECT_EQ(reloadPasses(), 0u) << "the same stories again need no pass either";
    EXPECT_TRUE(runMainLoopUntil([&] { return ready(box) && ready(card); }));
}

TEST_F(StatusNoticesUiTest, ControlsThatLoadAfterTheInspectorGaveUpAreShownWithoutItsNotice) {
    m_page = kSlowStory;
    serve(*m_storybook);
    store().showInspector(true);
    Uuid story = addStory("stub--box", 0);
    core().fitAll();
    ASSERT_TRUE(runMainLoopUntil([&] { return store().previewHealth() == PreviewHealth::connected; }));
    core().select(story, false);
    auto* inspector = tab->shell().inspectorColumn().storyInspector();
    ASSERT_TRUE(inspector);
    const std::string unavailable(StoryControlsLoader::kUnavailableMessage);
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*inspector, unavailable); }))
        << "the inspector never gave up on a story that does not render";

    auto* view = frame(story);
    ASSERT_TRUE(view && view->core().webView());
    auto rendered = waitForCallback<Result<std::string>>(
        [&](auto done) { view->core().webView()->evaluateJavaScript("renderStory()", std::move(done)); });
    ASSERT_TRUE(rendered && *rendered);
    ASSERT_TRUE(runMainLoopUntil([&] { return inspector->properties().get_visible(); }))
        << "the story's controls never reached the inspector";
    EXPECT_FALSE(shows(*inspector, unavailable)) << "above controls that have loaded";
    EXPECT_FALSE(inspector->retryButton().get_visible());
    saveScreenshot(*m_running.delegate().documentWindow(), "story-controls-after-slow-render.png");
}

TEST_F(StatusNoticesUiTest, TheLibraryHeadersBadgeCountsAStoryTheIndexLacksUntilItIsBack) {
    addStory("stub--box", 0);
    addStory("stub--gone", 340);
    ASSERT_TRUE(runMainLoopUntil([&] { return store().previewHealth() == PreviewHealth::connected; }));
    auto& header = tab->shell().librarySidebar().header();
    ASSERT_TRUE(runMainLoopUntil([&] { return header.outdatedButton().get_mapped(); }));
    EXPECT_EQ(std::string(header.outdatedBadge().get_text()), "1 outdated");

    m_storybook->route("/index.json", {.body = kIndexWithGone});
    g_signal_emit_by_name(header.outdatedButton().gobj(), "clicked");
    EXPECT_TRUE(runMainLoopUntil([&] { return !header.outdatedButton().get_visible(); }))
        << "the badge still reads " << header.outdatedBadge().get_text();
}

} // namespace
} // namespace morvex::test
