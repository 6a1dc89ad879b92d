/*
 * Drives the story inspector in a real window against a store whose canvas, queue and controls
 * reader are test doubles. A test first fills the reader's metadata and adds a selected story,
 * then builds the view, so the inspector has its subject from the start. Later changes arrive
 * through the canvas hooks, the store or pressed buttons, and the effects are read back from the
 * widgets, the story's saved args and the undo history. The args are the saved text form, in which
 * a typed value carries the "@morvex-json:" prefix.
 */
#include "inspector/story/StoryInspectorView.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/ManualMainQueue.h"
#include "storybook/WorkspaceService.h"
#include "tests/inspector/KitWindow.h"
#include "tests/store/StoreTestDoubles.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// A reader that has the controls of every item at hand, as the canvas's
// cache has them once a page was read.
class CachedControls final : public StoryControlsReader {
  public:
    // The id is ignored, so whichever story is selected gets the metadata the test has set.
    std::optional<StoryControlMetadata> cachedStoryControls(const Uuid&) const override { return metadata; }
    // The callback is dropped without being called. Rows can therefore come only from the cached
    // metadata, and a view that waited for a read would stay empty here.
    StoryControlsRead readStoryControls(const Uuid&, const std::string&,
                                        std::function<void(Result<StoryControlMetadata>)>) override {
        return {};
    }
    StoryControlMetadata metadata;
};

class StoryInspectorViewTest : public KitWindowTest {
  protected:
    // Order matters from here down: the model is built on the queue, and the store on the model,
    // canvas and queue. Members are destroyed in reverse, so the store's own reference goes before
    // the objects it was given.
    ManualMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::shared_ptr<AppStore> store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = queue,
        .workspaceService = WorkspaceService::create({.queue = queue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
    CachedControls reader;

    // Adds a story and selects it, which makes it the inspector's subject. Adding it this way
    // leaves no undo step, so a test can take any step it finds as made by the inspector.
    Uuid addStory(StringMap args) {
        auto id = model.add(
            CanvasNode::make(
                "Button", 0, 0, 100, 100,
                StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", std::move(args), {}, {}}),
            false);
        canvas.select(*id, false);
        return *id;
    }
    // Looks the story up afresh in the model, so it reports what was saved and not what a row
    // displays. An id that isn't found also gives an empty map, the same as a story without args.
    StringMap args(const Uuid& id) const {
        for (const auto& item : model.items())
            if (item.id == id) return storyContent(item)->args;
        return {};
    }
};

TEST_F(StoryInspectorViewTest, LockedGlobalsCannotBeEditedAndReviewedArgsReset) {
    // The theme appears both as a global type and among the story's own globals. The second entry
    // is what locks the frame's row, while the canvas row for the same name stays editable.
    reader.metadata = StoryControlMetadata::fromPayload(nlohmann::json::parse(R"({
        "argTypes": {"label": {"control": "text"}, "count": {"control": "number"}},
        "globalTypes": {"theme": {"options": ["light", "dark"]}},
        "storyGlobals": {"theme": "dark"}})"));
    auto id = addStory({{"label", "@morvex-json:\"Hi\""}, {"count", "@morvex-json:2"}});
    StoryInspectorView view(*store, reader);
    show(view, 320, 700);

    auto* theme = view.frameGlobals().row("theme");
    ASSERT_TRUE(theme);
    EXPECT_FALSE(theme->menu()->is_sensitive()) << "the story fixes this global";
    EXPECT_FALSE(theme->resetButton().get_visible());
    auto* canvasTheme = view.canvasGlobals().row("theme");
    ASSERT_TRUE(canvasTheme);
    EXPECT_TRUE(canvasTheme->menu()->is_sensitive()) << "the canvas's own globals are never locked";

    auto& review = view.recovery().reviewSection();
    EXPECT_FALSE(review.get_visible());
    // Calls the hook directly in place of a canvas reporting mismatched args. The names appear in
    // the notice in the order given here.
    canvas.hooks.onPropertyReview(id, {"count", "label"});
    ASSERT_TRUE(review.get_visible());
    EXPECT_TRUE(findLabel(review, "Properties need review"));
    EXPECT_EQ(
        view.recovery().reviewNotice().get_text(),
        "These saved values don’t match the current component: count, label. The preview uses component "
        "defaults for them; your saved values are kept for switching back.");
    // A new report replaces the earlier one instead of adding to it. With only count named, the
    // reset drops count and leaves label as saved, though label was in the first report.
    canvas.hooks.onPropertyReview(id, {"count"});
    ASSERT_TRUE(press(view.recovery().resetReviewedButton()));
    EXPECT_EQ(args(id), (StringMap{{"label", "@morvex-json:\"Hi\""}}));
    EXPECT_FALSE(review.get_visible());
    // The reset is one undoable edit, and undoing it restores the saved text exactly, prefix
    // included.
    store->undo();
    EXPECT_EQ(args(id).at("count"), "@morvex-json:2");
}

TEST_F(StoryInspectorViewTest, RefusedValuesChangeNothingAndSayWhy) {
    reader.metadata = StoryControlMetadata::fromPayload(nlohmann::json::parse(R"({
        "argTypes": {"count": {"control": "number"}, "label": {"control": "text"}}})"));
    auto id = addStory({});
    StoryInspectorView view(*store, reader);
    show(view, 320, 700);
    auto* count = view.properties().row("count");
    ASSERT_TRUE(count);
    // Infinity passes the row's check for a number, so Apply can be pressed, but the edit is then
    // refused. This reaches the second check, which plain letters in a number field might not.
    count->entry()->set_text("inf");
    ASSERT_TRUE(press(*count->applyButton())) << "it reads as a number";
    EXPECT_TRUE(args(id).empty());
    EXPECT_TRUE(count->refusal().get_visible());

    auto* label = view.properties().row("label");
    // 1 << 20 is 1,048,576 characters, too long to be accepted as a saved value. The refusal shows
    // on the row and the args stay empty.
    label->entry()->set_text(std::string(1 << 20, 'a'));
    ASSERT_TRUE(press(*label->applyButton()));
    EXPECT_TRUE(args(id).empty());
    EXPECT_TRUE(label->refusal().get_visible());
    EXPECT_FALSE(store->history().canUndo());
}

TEST_F(StoryInspectorViewTest, AStoryTheConnectedStorybookLacksIsUnavailableAndAKnownOneShowsItsTags) {
    addStory({});
    StoryInspectorView view(*store, reader);
    show(view, 320, 700);
    auto& unavailable = view.recovery().unavailableSection();
    EXPECT_FALSE(unavailable.get_visible()) << "not connected: the story is merely unreached";
    // Connection alone turns the story from unreached into missing, since no catalog has been
    // applied yet. The section is updated in place, so the reference taken above remains usable.
    store->setPreviewHealth(PreviewHealth::connected);
    EXPECT_TRUE(unavailable.get_visible()) << "an empty catalog lacks every story";
    EXPECT_TRUE(findLabel(unavailable, "Story unavailable"));
    EXPECT_TRUE(view.recovery().chooseReplacementButton().get_visible());
    EXPECT_TRUE(view.recovery().unavailableHelpButton().get_visible());
    EXPECT_FALSE(view.identity().tags().get_visible());
    EXPECT_FALSE(view.source().storyFileButton().get_sensitive());

    // The entry's id matches the one addStory uses, which makes the story known again. Its
    // importPath enables the story file button, and no component path is given, so the component
    // button stays disabled.
    store->applyCatalog(R"({"v":5,"entries":{"button--primary":{"type":"story","id":"button--primary",
        "title":"Button","name":"Primary","importPath":"./src/Button.stories.tsx","tags":["dev","autodocs"]}}})");
    ASSERT_TRUE(store->catalog().storiesByID.contains("button--primary"));
    EXPECT_FALSE(unavailable.get_visible());
    EXPECT_EQ(view.identity().title().get_text(), "Button");
    EXPECT_EQ(view.identity().tags().get_text(), "dev · autodocs");
    EXPECT_TRUE(view.source().storyFileButton().get_sensitive());
    EXPECT_FALSE(view.source().componentButton().get_sensitive()) << "the index names no component file";
}

} // namespace
} // namespace morvex::test
