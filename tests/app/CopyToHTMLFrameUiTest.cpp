#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/story/StoryInspectorView.h"
#include "platform/AtomicFile.h"
#include "store/DesignSystemRoot.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <array>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/messagedialog.h>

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
        // The fixture page must hold this exact element, as its position is where the picture goes
        // in. Inserting at npos would throw, hence the assertion.
        auto root = story.find("<div id=\"box\"></div>");
        ASSERT_NE(root, std::string::npos);
        // The address is relative to the server's root, so the picture loads only while that
        // server answers. The copy test checks that this dependence is gone.
        story.insert(root, "<img src=\"/picture.png\" alt=\"Picture\">");
        m_storybook.route("/iframe.html", {.contentType = "text/html", .body = story});
        m_storybook.route("/picture.png", {.contentType = "image/png", .body = encodedImage(40, 30)});
        m_storybook.route("/index.json", {.body = index()});
    }

    // The index of the stand-in's one story, and of `more` entries.
    static std::string index(const std::string& more = {}) {
        // `more` is pasted after the first entry and before the closing braces, so it has to start
        // with a comma. Left empty, it gives an index of one story.
        return R"({"v":5,"entries":{"stub--box":{"id":"stub--box","title":"Stub","name":"Box","type":"story",)"
               R"("importPath":"./src/Box.stories.jsx","componentPath":"./src/Box.jsx"})" +
               more + "}}";
    }
    // The stand-in lists this document's design pages, as a Storybook with
    // Morvex's preview overlay does; its page renders for each of them.
    void serveDesignPages() {
        // The import path is built from this document's own design page root, which is known only
        // at run time.
        auto harness = model().designPageRoot() / std::string(kDesignPagesHarnessFile);
        m_storybook.route(
            "/index.json",
            {.body = index(R"(,"morvex-design-pages--preview":{"id":"morvex-design-pages--preview",)"
                           R"("title":"Morvex/Design pages","name":"Preview","type":"story",)"
                           R"("importPath":")" +
                           harness.string() + "\"}")});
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
        // A function that returns a value cannot use ASSERT, so a failed add is recorded above and
        // a default id is returned.
        return story.value_or(Uuid());
    }

    // Waits for the first HTML frame of the page shown.
    std::optional<CanvasNode> waitForHTMLFrame() {
        std::optional<CanvasNode> copy;
        bool appeared = runMainLoopUntil(
            [&] {
                // The match is copied out of the model, so callers hold a snapshot that later
                // edits and undos do not change.
                for (const auto& item : model().items())
                    if (htmlContent(item)) copy = item;
                return copy.has_value();
            },
            std::chrono::seconds(60));
        // The message is built only on failure. It quotes the alert on show, if there is one,
        // which may tell why no frame was made.
        EXPECT_TRUE(appeared) << "no HTML frame appeared; the alert says: "
                              << (visibleAlert() ? std::string(visibleAlert()->property_text().get_value())
                                                 : "nothing");
        return copy;
    }

    // A Git project holding the story's source, connected to the tab, whose
    // stories the tab has read again.
    std::filesystem::path connectProject() {
        auto project = m_home.root() / "project";
        // Only the directory is made; it holds no repository data.
        std::filesystem::create_directories(project / ".git");
        std::filesystem::create_directories(project / "src");
        std::filesystem::create_directories(project / ".storybook");
        EXPECT_TRUE(
            writeFileAtomically(project / ".storybook/main.js", "export default { stories: ['../src'] }\n"));
        // This path and the next are the `importPath` and `componentPath` that `index()` gives for
        // the story, taken from the project's root.
        EXPECT_TRUE(writeFileAtomically(project / "src/Box.stories.jsx", kStorySource));
        EXPECT_TRUE(
            writeFileAtomically(project / "src/Box.jsx", "export const Box = () => <div id=\"box\" />\n"));
        EXPECT_TRUE(runMainLoopUntil([&] { return store().catalog().storiesByID.contains("stub--box"); },
                                     std::chrono::seconds(30)));
        // The connection carries the same base URL as the frames from `addStory`, which ties their
        // story to this directory.
        model().connectWorkspace(
            WorkspaceConnection{"project", project.string(), std::nullopt, ".", m_storybook.baseURL(), {}});
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                // The catalog listed the story before the project was connected, so that condition
                // alone would pass at once. The idle phase is the part that can hold the wait
                // until a reload is over.
                return store().catalogLoadPhase() == AppStore::CatalogLoadPhase::idle &&
                       store().catalog().storiesByID.contains("stub--box");
            },
            std::chrono::seconds(30)));
        return project;
    }

    // Waits for the first design page of the page shown.
    std::optional<CanvasNode> waitForLocalComponent() {
        std::optional<CanvasNode> local;
        bool appeared = runMainLoopUntil(
            [&] {
                // A design page of any kind matches here; a caller that cares about the kind
                // checks it itself.
                for (const auto& item : model().items())
                    if (designPageContent(item)) local = item;
                return local.has_value();
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(appeared) << "no design page appeared; the status line says: " << store().catalogMessage()
                              << "; the alert says: "
                              << (visibleAlert() ? std::string(visibleAlert()->property_text().get_value())
                                                 : "nothing");
        return local;
    }

    // Each call reads the model again and returns a copy, so a test sees the state after a rename
    // or an undo. Callers that dereference the result rely on the id still being there.
    std::optional<CanvasNode> item(const Uuid& id) {
        for (const auto& node : model().items())
            if (node.id == id) return node;
        return std::nullopt;
    }

    // The pointer is dereferenced unchecked, so the inspector column must already have its story
    // inspector.
    StoryInspectorView& inspector() { return *tab->shell().inspectorColumn().storyInspector(); }

    // The import leaves out the file extension on purpose for the checks: the local copy is
    // expected to say './Box.jsx', while the project's file must stay equal to this text.
    static constexpr const char* kStorySource =
        "import { Box } from './Box'\nexport default { title: 'Stub' }\n"
        "export const Primary = { render: () => <Box /> }\n";
    // The preview page of tests/preview/fixtures/storybook and an index that lists its story.
    LoopbackHttpServer m_storybook;
};

TEST_F(CopyToHTMLFrameUiTest, TheFrameMenuCopiesTheRenderedStoryIntoAnHTMLFrame) {
    auto story = addStory();
    // A node in the model gets its view later, so `at()` below would throw if it were called
    // before this wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(story); }));
    auto& view = *core().artboards().at(story);

    std::vector<std::string> titles;
    for (const auto& entry : view.artboardMenu())
        titles.push_back(entry.title);
    EXPECT_NE(std::ranges::find(titles, "Copy to HTML Frame"), titles.end());
    EXPECT_NE(std::ranges::find(titles, "Copy to Local Component"), titles.end());

    // The call only starts the copy; the frame arrives while the main loop runs.
    view.performMenuAction(FrameMenuAction::copyToHTML);
    auto copy = waitForHTMLFrame();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, "Box Frame");
    // The size is that of the story's frame, 400 by 300, and owes nothing to the 40 by 30 picture
    // inside it.
    EXPECT_EQ(copy->width, 400);
    EXPECT_EQ(copy->height, 300);
    // The reference points into `copy`, which has to outlive it.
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

    // A single undo takes the frame away again, so the copy is one step in the history.
    store().undo();
    EXPECT_TRUE(
        std::ranges::none_of(model().items(), [](const CanvasNode& item) { return htmlContent(item); }));
}

TEST_F(CopyToHTMLFrameUiTest, TheFrameMenuCopiesTheStorysSourceIntoALocalComponent) {
    auto story = addStory();
    // The story's project, where its source is read from.
    auto project = connectProject();
    // The helpers only record their failures, so this is what stops the test before it works with
    // a half-made project.
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(story); }));

    // `explore` is the action that makes the local component.
    core().artboards().at(story)->performMenuAction(FrameMenuAction::explore);
    auto local = waitForLocalComponent();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->title, "Box Local");
    EXPECT_EQ((std::array{local->width, local->height}), (std::array{400.0, 300.0}));
    const auto& page = *designPageContent(*local);
    EXPECT_EQ(page.kind, LiveDesignPageContent::Kind::localComponent);
    EXPECT_EQ(page.originStoryID, "stub--box");
    EXPECT_EQ(page.storyTitle, "Design pages/Box Local");
    ASSERT_TRUE(page.files);
    // Copied files keep their project path below `fork/`, so `src/Box.stories.jsx` becomes
    // `fork/src/Box.stories.jsx`. The import now names the file with its extension.
    EXPECT_NE(page.files->at("fork/src/Box.stories.jsx").find("from './Box.jsx'"), std::string::npos);
    EXPECT_TRUE(page.files->contains("fork/src/Box.jsx"));
    EXPECT_EQ(store().selectedItemID(), local->id);
    // The files held in the node are also written to disk, in a folder named by the page's slug.
    auto folder = model().designPageRoot() / ".morvex/design-pages" / page.slug;
    // The path stands in the page with each slash escaped as a backslash and a slash, which is the
    // form searched for. A file that cannot be read counts as empty text and fails the check.
    EXPECT_NE(readFile(folder / "Page.tsx").value_or("").find("fork\\/src\\/Box.stories.jsx"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder / "fork/src/Box.jsx"));
    EXPECT_EQ(readFile(project / "src/Box.stories.jsx").value_or(""), kStorySource)
        << "the library is untouched";
}

TEST_F(CopyToHTMLFrameUiTest, TheInspectorCopiesTheSelectedStory) {
    auto story = addStory();
    canvas().select(story, false);
    // This local hides the fixture's `inspector()` and is checked for null before use, which the
    // fixture's method does not do.
    auto* inspector = tab->shell().inspectorColumn().storyInspector();
    ASSERT_NE(inspector, nullptr);
    auto& button = inspector->source().copyToHTMLButton();
    ASSERT_TRUE(runMainLoopUntil([&] { return button.get_mapped() && button.get_sensitive(); }));
    // The signal is emitted on the widget itself, so neither the pointer nor the button's state
    // plays a part. The wait above is what shows that a user could have clicked.
    g_signal_emit_by_name(button.gobj(), "clicked");
    auto copy = waitForHTMLFrame();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, "Box Frame");
    EXPECT_NE(htmlContent(*copy)->html.find("id=\"box\""), std::string::npos);

    // With the frame selected there is no story to copy.
    ASSERT_TRUE(runMainLoopUntil([&] { return !button.get_sensitive() || !button.get_mapped(); }));
}

// The story inspector's own road to a local component, and the component's
// Source and Name rows: its private copies open in their application, what
// it renders becomes an HTML frame, a new name is one step.
TEST_F(CopyToHTMLFrameUiTest, TheInspectorCopiesTheStoryIntoALocalComponentThatOpensItsOwnFiles) {
    // Source files of these names are plain text to this desktop.
    RecordingBrowser opener{m_home.root(), {"text/plain"}};
    auto story = addStory();
    connectProject();
    ASSERT_FALSE(HasFailure());
    // The harness is listed before the copy is made, because the last step below needs the local
    // component to render.
    serveDesignPages();
    canvas().select(story, false);
    auto& copy = inspector().source().copyToLocalComponentButton();
    ASSERT_TRUE(runMainLoopUntil([&] { return copy.get_mapped() && copy.get_sensitive(); }));
    g_signal_emit_by_name(copy.gobj(), "clicked");
    auto local = waitForLocalComponent();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->title, "Box Local");
    // The new component is selected at once, and that is what makes the inspector show the section
    // used next.
    EXPECT_EQ(store().selectedItemID(), local->id);

    auto& section = inspector().localComponent();
    ASSERT_TRUE(runMainLoopUntil([&] { return section.get_mapped(); }));
    EXPECT_EQ(section.originStoryID().get_text(), "stub--box");
    auto folder = model().designPageRoot() / ".morvex/design-pages" / designPageContent(*local)->slug;
    // The button is held by reference because widgets cannot be copied; `opened` is what the
    // recorder must have received last.
    struct Case {
        Gtk::Button& button;
        // The desktop hands a local file to its application as a path.
        std::string opened;
    };
    // The first two lead to the component's own copies below `fork/`, the third to the story's
    // page in the Storybook it came from. All three targets differ, so an earlier case's entry
    // cannot satisfy a later one.
    for (const auto& c :
         {Case{section.localStoryButton(), (folder / "fork/src/Box.stories.jsx").string()},
          Case{section.localComponentButton(), (folder / "fork/src/Box.jsx").string()},
          Case{section.viewOriginButton(), m_storybook.baseURL() + "/?path=/story/stub--box"}}) {
        SCOPED_TRACE(c.opened);
        ASSERT_TRUE(c.button.get_sensitive());
        g_signal_emit_by_name(c.button.gobj(), "clicked");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !opener.opened().empty() && opener.opened().back() == c.opened; },
                             std::chrono::seconds(10)))
            << (opener.opened().empty() ? "nothing opened" : opener.opened().back());
    }

    auto& name = section.nameField();
    EXPECT_EQ(name.value(), "Box Local");
    name.entry().set_text("Box, explored");
    // This is the signal Enter sends. The title is checked right after it without a wait, so the
    // rename has to be done by the time the handler returns.
    g_signal_emit_by_name(name.entry().gobj(), "activate");
    EXPECT_EQ(item(local->id)->title, "Box, explored");
    EXPECT_EQ(store().history().undoActionName(), "Rename frame");
    store().undo();
    EXPECT_EQ(item(local->id)->title, "Box Local");

    // The local component renders the story's page here, which becomes a frame of its own.
    g_signal_emit_by_name(section.copyToHTMLButton().gobj(), "clicked");
    auto frame = waitForHTMLFrame();
    ASSERT_TRUE(frame);
    // The title is the source's name followed by "Frame". It reads "Box Local Frame" because the
    // rename was undone before the copy.
    EXPECT_EQ(frame->title, "Box Local Frame");
}

// A story the index no longer lists is pointed at another through the
// inspector's chooser, keeping the frame as it was, as one step.
TEST_F(CopyToHTMLFrameUiTest, AStoryGoneFromTheIndexIsReplacedByOneChosenInTheDialog) {
    // The index is replaced before the story is added and lists a box, a circle and the harness,
    // but not the id that the frame below uses.
    m_storybook.route("/index.json",
                      {.body = index(R"(,"stub--circle":{"id":"stub--circle","title":"Stub","name":"Circle",)"
                                     R"("type":"story"},"morvex-design-pages--preview":{)"
                                     R"("id":"morvex-design-pages--preview","title":"Morvex/Design pages",)"
                                     R"("name":"Preview","type":"story"})")});
    // The `label` argument is there to be found again after the replacement.
    auto gone = *model().add(
        CanvasNode::make(
            "Box", 0, 0, 400, 300,
            StoryArtboardContent{m_storybook.baseURL(), "stub--gone", {{"label", "Hi"}}, {}, std::nullopt}),
        false);
    // Being connected is not enough: only a catalog that has been read can show that the frame's
    // story is missing.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return store().previewHealth() == PreviewHealth::connected &&
                   store().catalog().storiesByID.contains("stub--circle");
        },
        std::chrono::seconds(30)));
    canvas().select(gone, false);
    auto& recovery = inspector().recovery();
    ASSERT_TRUE(runMainLoopUntil([&] { return recovery.unavailableSection().get_mapped(); }));
    EXPECT_TRUE(showsLabel(recovery.unavailableSection(), "Story unavailable"));

    g_signal_emit_by_name(recovery.chooseReplacementButton().gobj(), "clicked");
    Gtk::MessageDialog* chooser = waitForAlert();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->property_text().get_value(), "Choose a replacement story");
    EXPECT_EQ(chooser->property_secondary_text().get_value(),
              "The frame’s title, comments, size, and saved properties will be kept. Properties may need "
              "review for the new component.");
    auto* stories = findShown<Gtk::ComboBoxText>(*chooser);
    ASSERT_TRUE(stories);
    std::vector<std::string> listed;
    // The rows are counted by selecting them one after another. Past the end the active row no
    // longer equals `row`, so two stories give rows 0 and 1 and the loop stops at 2. Ten is only
    // an upper bound.
    for (int row = 0; row < 10; ++row) {
        stories->set_active(row);
        if (stories->get_active_row_number() != row) break;
        listed.push_back(stories->get_active_text());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Stub · Box", "Stub · Circle"}))
        << "the design pages' harness is never offered";
    // Typed as listed, without picking from the list.
    stories->get_entry()->set_text("Stub · Circle");
    ASSERT_TRUE(answerAlert(*chooser, "Replace story"));

    // The frame keeps its id while its story changes, so `item(gone)` finds it before and after
    // the replacement.
    ASSERT_TRUE(runMainLoopUntil([&] { return storyContent(*item(gone))->storyID == "stub--circle"; }));
    auto replaced = *item(gone);
    EXPECT_EQ(replaced.title, "Box");
    EXPECT_EQ((std::array{replaced.width, replaced.height}), (std::array{400.0, 300.0}));
    EXPECT_EQ(storyContent(replaced)->args, (StringMap{{"label", "Hi"}}));
    EXPECT_EQ(store().history().undoActionName(), "Replace Story");
    EXPECT_TRUE(runMainLoopUntil([&] { return !recovery.unavailableSection().get_visible(); }));

    // One undo puts the missing story's id back on the same frame.
    store().undo();
    EXPECT_EQ(storyContent(*item(gone))->storyID, "stub--gone");
    EXPECT_FALSE(store().canRedo());
}

} // namespace
} // namespace morvex::test
