#include "document/CanvasNodeAccessors.h"
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

CanvasNode designPageItem(const std::string& title, LiveDesignPageContent::Kind kind) {
    LiveDesignPageContent page;
    page.kind = kind;
    page.slug = "landing";
    page.storyTitle = "Design pages/" + title;
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    return CanvasNode::make(title, 500, 0, 320, 240, page);
}

class AppStoreDesignPagesTest : public StoreTest {
  protected:
    AppStoreDesignPagesTest() {
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = view,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = std::make_unique<RecordingAgentConversation>(attachments),
            .makeWorkspaceDocuments = {},
            .copyText = [this](const std::string& text) { copied.push_back(text); },
            .presentError = [this](const Error& error) { errors.push_back(error.message); },
            .presentDesignPreviewSetup =
                [this](const DesignPreviewSetupAlert& alert, std::function<void()> copy) {
                    setupAlerts.push_back(alert.instructions);
                    copyInstructions = std::move(copy);
                },
        });
    }

    Uuid add(CanvasNode item) {
        auto id = model.add(std::move(item), false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid{});
    }

    std::vector<CanvasNode> htmlFrames() const {
        std::vector<CanvasNode> frames;
        for (const auto& item : model.items())
            if (htmlContent(item)) frames.push_back(item);
        return frames;
    }

    std::vector<std::string> copied;
    std::vector<std::string> setupAlerts;
    std::function<void()> copyInstructions;
};

TEST_F(AppStoreDesignPagesTest, OnlyStoriesAndLocalComponentsAreCaptured) {
    add(htmlItem("html"));
    Uuid web = add(webItem("web"));
    Uuid design = add(designPageItem("Design", LiveDesignPageContent::Kind::design));
    Uuid local = add(designPageItem("Local", LiveDesignPageContent::Kind::localComponent));
    Uuid story = add(storyItem("Button"));
    for (const auto& id : {web, design, model.items().front().id, Uuid::random()})
        store->copyToHTMLFrame(id);
    EXPECT_TRUE(view.captures.empty());
    store->copyToHTMLFrame(story);
    store->copyToHTMLFrame(local);
    ASSERT_EQ(view.captures.size(), 2u);
    EXPECT_EQ(view.captures[0].itemID, story);
    EXPECT_EQ(view.captures[1].itemID, local);
}

TEST_F(AppStoreDesignPagesTest, EachCaptureBecomesAFrameOfItsOwnUndoStep) {
    Uuid story = add(storyItem("Button", 0, 0, 320, 200));
    store->copyToHTMLFrame(story);
    store->copyToHTMLFrame(story);
    ASSERT_EQ(view.captures.size(), 2u);

    auto firstPlace = model.nextPlacement(AppStore::kPlacementGap);
    view.captures[0].done(std::string("<!doctype html><html><body data-morvex-design-root>A</body></html>"));
    auto frames = htmlFrames();
    ASSERT_EQ(frames.size(), 1u);
    const auto& frame = frames.front();
    EXPECT_EQ(frame.title, "Button Frame");
    EXPECT_EQ(frame.x, firstPlace.x);
    EXPECT_EQ(frame.y, firstPlace.y);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);
    EXPECT_EQ(htmlContent(frame)->html, "<!doctype html><html><body data-morvex-design-root>A</body></html>");
    EXPECT_FALSE(htmlContent(frame)->useDesignSystem);
    EXPECT_EQ(htmlContent(frame)->stylesheetPath, "src/styles.css");
    EXPECT_FALSE(frame.designEdits);
    EXPECT_EQ(store->history().undoActionName(), "Copy to HTML Frame");
    EXPECT_EQ(view.selection, std::set<Uuid>{frame.id}) << "the new frame is selected";
    EXPECT_FALSE(store->inspectorCollapsed());

    // The second is placed when it ends, beside the first.
    view.captures[1].done(std::string("<html>B</html>"));
    frames = htmlFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0].x, frames[1].x);
    store->undo();
    EXPECT_EQ(htmlFrames().size(), 1u) << "one step per copy";
}

TEST_F(AppStoreDesignPagesTest, FailuresAreShownOnlyWhileTheirDocumentIsOpen) {
    Uuid story = add(storyItem("Button"));
    Uuid documentID = model.documentID();
    for (int i = 0; i < 4; ++i)
        store->copyToHTMLFrame(story);
    ASSERT_EQ(view.captures.size(), 4u);
    view.captures[0].done(fail("The component preview is still preparing. Try again after it finishes."));
    view.captures[1].done(
        fail("The capture stopped because the canvas changed.", std::string(kStoryCaptureCancelled)));
    EXPECT_EQ(errors, std::vector<std::string>{
                          "The component preview is still preparing. Try again after it finishes."});

    // The item went away while it was captured.
    store->deleteArtboard(story, false);
    view.captures[2].done(std::string("<html></html>"));
    EXPECT_TRUE(htmlFrames().empty());

    // Another document took the tab meanwhile: nothing is said or added.
    MorvexDocument other = model.sessionDocument();
    other.id = Uuid::random();
    model.restoreSessionDocument(other, std::nullopt, false);
    ASSERT_NE(model.documentID(), documentID);
    view.captures[3].done(fail("Broken"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(htmlFrames().empty());
}

TEST_F(AppStoreDesignPagesTest, HTMLFrameEditsChangeOneFieldOfTheSelectedFrameAsOneStep) {
    store->setHTML("<p>ignored</p>");
    EXPECT_FALSE(store->history().canUndo()) << "nothing selected, nothing changes";

    Uuid frame = addSelected(htmlItem("Hero"));
    struct Case {
        std::function<void()> edit;
        const char* undoName;
        std::function<bool(const CanvasNode&)> changed;
    };
    const Case cases[] = {
        {[&] { store->setHTML("<p>New</p>"); }, "Edit HTML source",
         [](const CanvasNode& item) { return htmlContent(item)->html == "<p>New</p>"; }},
        {[&] { store->setUseDesignSystem(true); }, "Change design system",
         [](const CanvasNode& item) { return htmlContent(item)->useDesignSystem; }},
        {[&] { store->setDesignPageTitle("Landing"); }, "Rename frame",
         [](const CanvasNode& item) { return item.title == "Landing"; }},
    };
    auto current = [&] { return model.items().front(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undoName);
        auto before = current();
        c.edit();
        EXPECT_TRUE(c.changed(current()));
        EXPECT_EQ(htmlContent(current())->stylesheetPath, "src/styles.css") << "other fields stay";
        EXPECT_EQ(store->history().undoActionName(), c.undoName);
        store->undo();
        CanvasEditSnapshot restored, original;
        restored.nodes = {current()};
        original.nodes = {before};
        EXPECT_TRUE(restored == original) << "undo puts the frame back";
        c.edit();
    }
    EXPECT_EQ(current().id, frame);

    // A story takes a new title, but no markup or stylesheet switch.
    addSelected(storyItem("Button"));
    auto steps = store->history().undoCount();
    store->setHTML("<p>Story</p>");
    store->setUseDesignSystem(false);
    EXPECT_EQ(store->history().undoCount(), steps);
    store->setDesignPageTitle("Primary button");
    EXPECT_EQ(store->history().undoCount(), steps + 1);

    // A field that was editing the frame renames the frame, whatever is selected by then.
    store->setDesignPageTitle(frame, "Hero");
    EXPECT_EQ(model.items().front().title, "Hero");
    EXPECT_EQ(store->history().undoActionName(), "Rename frame");
    model.fileSync().pause(DocumentFileSync::State::conflict);
    store->setDesignPageTitle(frame, "Refused");
    store->setDesignPageTitle("Refused");
    EXPECT_EQ(model.items().front().title, "Hero") << "nothing is renamed while the file is in question";
    EXPECT_EQ(model.items().back().title, "Primary button");
}

TEST_F(AppStoreDesignPagesTest, AnExternalStorybookGetsInstructionsForItsOwner) {
    store->repairDesignPreviews();
    EXPECT_TRUE(setupAlerts.empty()) << "nothing without a project connection";

    WorkspaceConnection connection;
    connection.repositoryRoot = "/work/project";
    connection.storybookURL = "http://127.0.0.1:6006";
    model.connectWorkspace(connection);
    store->repairDesignPreviews();
    ASSERT_EQ(setupAlerts.size(), 1u);
    EXPECT_TRUE(copied.empty()) << "nothing is copied until the person asks";
    copyInstructions();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(
        copied.front(),
        "Set up this Morvex canvas’s design previews at http://127.0.0.1:7357/mcp. Read the endpoint "
        "locally for instructions. Design pages need Morvex's local preview overlay. Do not edit the "
        "project's Storybook config or Git exclusions. For Morvex-managed Storybook, call "
        "workspace_stop_storybook then workspace_start_storybook and workspace_prepare_design_pages. If "
        "Storybook was started externally, ask its owner to stop it first, then call "
        "workspace_start_storybook. Source edits normally use HMR. Retry canvas_update_design_page with "
        "the saved itemId.");
    EXPECT_EQ(setupAlerts.front(), copied.front());
}

} // namespace
} // namespace morvex::test
