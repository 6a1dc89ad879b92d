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
#include <array>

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
    EXPECT_NE(std::ranges::find(titles, "Copy to Local Component"), titles.end());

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

TEST_F(CopyToHTMLFrameUiTest, TheFrameMenuCopiesTheStorysSourceIntoALocalComponent) {
    auto project = m_home.root() / "project";
    std::filesystem::create_directories(project / ".git");
    std::filesystem::create_directories(project / "src");
    std::filesystem::create_directories(project / ".storybook");
    ASSERT_TRUE(
        writeFileAtomically(project / ".storybook/main.js", "export default { stories: ['../src'] }\n"));
    const std::string storySource = "import { Box } from './Box'\nexport default { title: 'Stub' }\n"
                                    "export const Primary = { render: () => <Box /> }\n";
    ASSERT_TRUE(writeFileAtomically(project / "src/Box.stories.jsx", storySource));
    ASSERT_TRUE(
        writeFileAtomically(project / "src/Box.jsx", "export const Box = () => <div id=\"box\" />\n"));
    auto story = addStory();
    ASSERT_TRUE(runMainLoopUntil([&] { return store().catalog().storiesByID.contains("stub--box"); },
                                 std::chrono::seconds(30)));
    // The story's project, where its source is read from.
    model().connectWorkspace(
        WorkspaceConnection{"project", project.string(), std::nullopt, ".", m_storybook.baseURL(), {}});
    // The tab reads the project's stories again.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return store().catalogLoadPhase() == AppStore::CatalogLoadPhase::idle &&
                   store().catalog().storiesByID.contains("stub--box");
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(story); }));

    core().artboards().at(story)->performMenuAction(FrameMenuAction::explore);
    std::optional<CanvasNode> local;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (const auto& item : model().items())
                if (designPageContent(item)) local = item;
            return local.has_value();
        },
        std::chrono::seconds(30)))
        << "no design page appeared; the status line says: " << store().catalogMessage()
        << "; the alert says: "
        << (visibleAlert() ? std::string(visibleAlert()->property_text().get_value()) : "nothing");
    EXPECT_EQ(local->title, "Box Local");
    EXPECT_EQ((std::array{local->width, local->height}), (std::array{400.0, 300.0}));
    const auto& page = *designPageContent(*local);
    EXPECT_EQ(page.kind, LiveDesignPageContent::Kind::localComponent);
    EXPECT_EQ(page.originStoryID, "stub--box");
    EXPECT_EQ(page.storyTitle, "Design pages/Box Local");
    ASSERT_TRUE(page.files);
    EXPECT_NE(page.files->at("fork/src/Box.stories.jsx").find("from './Box.jsx'"), std::string::npos);
    EXPECT_TRUE(page.files->contains("fork/src/Box.jsx"));
    EXPECT_EQ(store().selectedItemID(), local->id);
    auto folder = model().designPageRoot() / ".morvex/design-pages" / page.slug;
    EXPECT_NE(readFile(folder / "Page.tsx").value_or("").find("fork\\/src\\/Box.stories.jsx"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder / "fork/src/Box.jsx"));
    EXPECT_EQ(readFile(project / "src/Box.stories.jsx").value_or(""), storySource)
        << "the library is untouched";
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
