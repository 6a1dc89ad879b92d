/*
 * Runs the page queries in a live web view, against a page that carries its own small Storybook
 * store. Setup puts the view in the host window, waits for readiness and then probes until the
 * button is found at its place, so the tests start on a laid-out page. Each query answers through
 * a callback, which waitForCallback turns into a value the test can check in line. Positions are
 * page coordinates and follow from the styles in the markup.
 */
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "tests/preview/CaptureWindow.h"
#include "tests/support/ui/MainLoopWait.h"

namespace morvex::test {
namespace {

// A page with a stand-in Storybook preview, a button under an overlay of
// ours, a card with two classes and a bar chart whose bars are alike.
constexpr const char* kQueriedPage = R"html(<style>body{margin:0}</style>
<div id="storybook-root" style="position:relative;width:400px;height:300px">
  <button id="save btn" aria-label="Save" style="position:absolute;left:0;top:0;width:120px;height:40px">S</button>
  <div class="card wide" style="position:absolute;left:0;top:100px;width:200px;height:80px">Card text</div>
  <div class="chart" style="position:absolute;left:220px;top:100px;width:160px;height:80px;display:flex;gap:10px">
    <div class="bar" style="flex:1"></div><div class="bar" style="flex:1"></div><div class="bar"
      style="flex:1"></div><div class="bar" style="flex:1"></div>
  </div>
  <div data-morvex-overlay style="position:absolute;left:0;top:0;width:400px;height:60px"></div>
</div>
<script>
window.__STORYBOOK_PREVIEW__ = {storyStore: {
  loadStory: async ({storyId}) => ({
    id: storyId,
    argTypes: {label: {name: 'label', control: {type: 'text'}, mapping: {a: 1},
                       table: {disable: false, category: 'Text'}, type: {name: 'string', required: true}}},
    initialArgs: {label: 'Hi', theme: {dark: true}, sizes: ['s', 'm'], mixed: [{a: 1}], gone: undefined},
    globals: {locale: 'fr'},
  }),
  projectAnnotations: {globalTypes: {theme: {name: 'Theme', toolbar: {icon: 'paint'}}}},
  globals: {initialGlobals: {theme: 'light', palette: {a: 1}}},
}};
</script>)html";

class PreviewPageQueriesUiTest : public CaptureWindowTest {
  protected:
    void SetUp() override {
        CaptureWindowTest::SetUp();
        FrameViewSetup setup;
        setup.item =
            CanvasNode::make("Queried", 0, 0, 400, 300, HTMLArtboardContent{kQueriedPage, false, ""});
        m_view = std::make_shared<PreviewFrameView>(setup, m_queue);
        m_host->add(*m_view, 400, 326);
        FrameViewUpdate update;
        update.item = setup.item;
        m_view->update(update);
        // Two layers can fail: the outer optional is empty when no callback came in time, and the
        // Result inside holds the wait's own error.
        auto ready = waitForCallback<Result<void>>([&](auto done) {
            PreviewPageQueries::waitForPreviewReady(m_view->core().shared_from_this(), m_queue,
                                                    std::move(done));
        });
        // A fatal failure here skips the test body but still runs TearDown, which therefore has to
        // cope with a view that never became ready.
        ASSERT_TRUE(ready && ready->has_value()) << "the page never became ready";
        // Ready is not yet laid out at the view's size on a busy machine; the
        // queries start once the page has its button where it should be.
        for (int tries = 0; tries < 100 && !elementAt(20, 20); ++tries)
            (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    // The web view is released and taken out of the host while the window still exists. The last
    // reference goes before the base class tears down its part.
    void TearDown() override {
        if (m_view) {
            m_view->releaseWebViewForReuse();
            m_host->remove(*m_view);
        }
        m_view.reset();
        CaptureWindowTest::TearDown();
    }

    // No answer in time and an answer of "no element" both come back as nullopt, which lets the
    // setup loop simply try again.
    std::optional<CanvasComment::Element> elementAt(double x, double y) {
        auto answer = waitForCallback<std::optional<CanvasComment::Element>>([&](auto done) {
            PreviewPageQueries::commentElement(m_view->core(), {x, y}, std::move(done));
        });
        return answer ? *answer : std::nullopt;
    }

    std::shared_ptr<PreviewFrameView> m_view;
};

TEST_F(PreviewPageQueriesUiTest, ACommentIsAboutTheElementUnderItsPointNotOurOverlays) {
    // The point lies in the button, 120 by 40, and also in the overlay, which covers the top 60
    // pixels and comes later in the page.
    auto button = elementAt(20, 20);
    ASSERT_TRUE(button) << "the overlay over the button is looked through";
    EXPECT_EQ(button->tag, "button");
    EXPECT_EQ(button->name, "Save");
    EXPECT_EQ(button->selector, "#save\\ btn") << "the id with its space escaped";
    EXPECT_EQ(button->width, 120);

    auto card = elementAt(20, 120);
    ASSERT_TRUE(card);
    // The card has no id, so the selector is its tag with both classes, and the name falls back to
    // its text.
    EXPECT_EQ(card->selector, "div.card.wide");
    EXPECT_EQ(card->name, "Card text");
    EXPECT_EQ(card->y, 100);
    EXPECT_FALSE(card->role);

    // One bar among alike ones is named by its place under a named ancestor.
    auto bar = elementAt(220 + 90, 140);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tag, "div");
    EXPECT_EQ(bar->selector, "div.chart > div:nth-child(3)") << "div.bar names all four";
    // Three gaps of 10 leave 130 of the chart's 160 pixels, so each bar is 32.5 wide. The third
    // starts at 220 + 85 = 305 and ends at 337.5, which holds the queried x of 310.
    EXPECT_EQ(bar->x, 220 + 2 * (32.5 + 10));

    // The point is below the chart, which ends at 180, but inside the root, which is 300 high. The
    // root itself is not reported as an element.
    EXPECT_FALSE(elementAt(300, 250)) << "only the root lies there";
}

TEST_F(PreviewPageQueriesUiTest, StoryControlsKeepPlainDefaultsAndTheTypeMembersTheInspectorShows) {
    auto answer = waitForCallback<Result<nlohmann::json>>([&](auto done) {
        PreviewPageQueries::readStoryControls(m_view->core(), "button--primary", std::move(done));
    });
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->has_value()) << answer->error().message;
    const auto& controls = **answer;
    // Of the five initial args, theme is an object, mixed holds one and gone is undefined, so two
    // remain. In these literals {"s", "m"} is an array, while doubled braces around a pair make an
    // object.
    EXPECT_EQ(controls["args"], (nlohmann::json{{"label", "Hi"}, {"sizes", {"s", "m"}}}))
        << "objects and arrays holding objects are dropped";
    // mapping, table.category and type.required are in the page's argTypes but must not come
    // through.
    EXPECT_EQ(controls["argTypes"]["label"], (nlohmann::json{{"name", "label"},
                                                             {"control", {{"type", "text"}}},
                                                             {"table", {{"disable", false}}},
                                                             {"type", {{"name", "string"}}}}));
    // These come from the store's initial globals, where the palette object is dropped. The
    // story's own globals are kept apart as storyGlobals.
    EXPECT_EQ(controls["globals"], (nlohmann::json{{"theme", "light"}}));
    EXPECT_EQ(controls["globalTypes"]["theme"]["toolbar"]["icon"], "paint");
    EXPECT_EQ(controls["storyGlobals"], (nlohmann::json{{"locale", "fr"}}));
}

} // namespace
} // namespace morvex::test
