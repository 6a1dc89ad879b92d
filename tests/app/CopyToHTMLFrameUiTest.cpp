#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/story/StoryInspectorView.h"
#include "platform/AtomicFile.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>

namespace morvex::test {
namespace {

class CopyToHTMLFrameUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        EmptyCanvasWindowTest::SetUp();
        if (HasFatalFailure()) return;
        auto page = readFile(sourcePath("tests/preview/fixtures/storybook/iframe.html"));
        ASSERT_TRUE(page);
        // The story shows a picture its server serves, as a story's imported image.
        std::string story = *page;
        auto root = story.find("<div id=\"box\"></div>");
        ASSERT_NE(root, std::string::npos);
        story.insert(root, "<img src=\"/picture.png\" alt=\"Picture\">");
        m_storybook.route("/iframe.html", {.contentType = "text/html", .body = story});
        m_storybook.route("/picture.png", {.contentType = "image/png", .body = encodedImage(40, 30)});
        m_storybook.route("/index.json",
                          {.body = R"({"v":5,"entries":{"stub--box":{"id":"stub--box","title":"Stub",)"
                                   R"("name":"Box","type":"story","importPath":"./src/Box.stories.jsx"}}})"});
    }

    // The stand-in Storybook's one story, a green box, once the tab has
    // found that Storybook serving it.
    Uuid addStory() {
        auto story = model().add(
            CanvasNode::make("Box", 0, 0, 400, 300,
                             StoryArtboardContent{m_storybook.baseURL(), "stub--box", {}, {}, {}}),
            false);
        EXPECT_TRUE(story);
        EXPECT_TRUE(runMainLoopUntil([&] { return store().previewHealth() == PreviewHealth::connected; },
                                     std::chrono::seconds(30)))
            << "the stand-in Storybook was never reached";
        return story.value_or(Uuid());
    }

    // Waits for the first HTML frame of the page shown.
    std::optional<CanvasNode> waitForHTMLFrame() {
        std::optional<CanvasNode> copy;
        bool appeared = runMainLoopUntil(
            [&] {
                for (const auto& item : model().items())
                    if (htmlContent(item)) copy = item;
                return copy.has_value();
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(appeared) << "no HTML frame appeared; the alert says: "
                              << (visibleAlert() ? std::string(visibleAlert()->property_text().get_value())
                                                 : "nothing");
        return copy;
    }

    // The preview page of tests/preview/fixtures/storybook and an index that lists its story.
    LoopbackHttpServer m_storybook;
};

TEST_F(CopyToHTMLFrameUiTest, TheFrameMenuCopiesTheRenderedStoryIntoAnHTMLFrame) {
    auto story = addStory();
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(story); }));
    auto& view = *core().artboards().at(story);

    std::vector<std::string> titles;
    for (const auto& entry : view.artboardMenu())
        titles.push_back(entry.title);
    EXPECT_NE(std::ranges::find(titles, "Copy to HTML Frame"), titles.end());
    EXPECT_EQ(std::ranges::find(titles, "Copy to Local Component"), titles.end())
        << "exploring a story writes files into the project, which this build does not do";

    view.performMenuAction(FrameMenuAction::copyToHTML);
    auto copy = waitForHTMLFrame();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, "Box Frame");
    EXPECT_EQ(copy->width, 400);
    EXPECT_EQ(copy->height, 300);
    const std::string& html = htmlContent(*copy)->html;
    EXPECT_TRUE(html.starts_with("<!doctype html>")) << html.substr(0, 200);
    EXPECT_NE(html.find("data-morvex-design-root"), std::string::npos);
    EXPECT_NE(html.find("data-morvex-authored-css"), std::string::npos);
    EXPECT_NE(html.find("id=\"box\""), std::string::npos) << "the story's markup is kept";
    EXPECT_NE(html.find("rgb(0, 200, 0)"), std::string::npos) << "its authored style is kept";
    EXPECT_EQ(html.find("<script"), std::string::npos) << "nothing of the page runs in the frame";
    EXPECT_NE(html.find("src=\"morvex-asset://stored/"), std::string::npos)
        << "the picture travels with the frame";
    EXPECT_EQ(html.find(m_storybook.baseURL()), std::string::npos)
        << "nothing depends on the story's server any more";
    EXPECT_EQ(html.find("Content-Security-Policy"), std::string::npos)
        << "the frame is editable, not a still";
    EXPECT_EQ(store().history().undoActionName(), "Copy to HTML Frame");
    EXPECT_EQ(store().selectedItemID(), copy->id);
    EXPECT_TRUE(core().componentCaptureLeases().empty()) << "the capture gave its lease back";

    store().undo();
    EXPECT_TRUE(
        std::ranges::none_of(model().items(), [](const CanvasNode& item) { return htmlContent(item); }));
}

TEST_F(CopyToHTMLFrameUiTest, TheInspectorCopiesTheSelectedStory) {
    auto story = addStory();
    canvas().select(story, false);
    auto* inspector = tab->shell().inspectorColumn().storyInspector();
    ASSERT_NE(inspector, nullptr);
    auto& button = inspector->source().copyToHTMLButton();
    ASSERT_TRUE(runMainLoopUntil([&] { return button.get_mapped() && button.get_sensitive(); }));
    g_signal_emit_by_name(button.gobj(), "clicked");
    auto copy = waitForHTMLFrame();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, "Box Frame");
    EXPECT_NE(htmlContent(*copy)->html.find("id=\"box\""), std::string::npos);

    // With the frame selected there is no story to copy.
    ASSERT_TRUE(runMainLoopUntil([&] { return !button.get_sensitive() || !button.get_mapped(); }));
}

} // namespace
} // namespace morvex::test
