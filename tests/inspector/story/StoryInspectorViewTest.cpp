#include "inspector/story/StoryInspectorView.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/ManualMainQueue.h"
#include "storybook/WorkspaceService.h"
#include "tests/inspector/KitWindow.h"
#include "tests/store/StoreTestDoubles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>

namespace morvex::test {
namespace {

// A reader that has the controls of every item at hand, as the canvas's
// cache has them once a page was read.
class CachedControls final : public StoryControlsReader {
  public:
    std::optional<StoryControlMetadata> cachedStoryControls(const Uuid&) const override { return metadata; }
    StoryControlsRead readStoryControls(const Uuid&, const std::string&,
                                        std::function<void(Result<StoryControlMetadata>)>) override {
        return {};
    }
    StoryControlMetadata metadata;
};

class StoryInspectorViewTest : public KitWindowTest {
  protected:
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

    Uuid addStory(StringMap args) {
        auto id = model.add(
            CanvasNode::make(
                "Button", 0, 0, 100, 100,
                StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", std::move(args), {}, {}}),
            false);
        canvas.select(*id, false);
        return *id;
    }
    StringMap args(const Uuid& id) const {
        for (const auto& item : model.items())
            if (item.id == id) return storyContent(item)->args;
        return {};
    }
    // A local component copied with these props and frame globals, not selected.
    Uuid addLocalComponent(StringMap props, StringMap globals) {
        LiveDesignPageContent page;
        page.kind = LiveDesignPageContent::Kind::localComponent;
        page.slug = "button-local";
        page.storyID = "morvex-design-pages--preview";
        page.baseURL = "http://127.0.0.1:6006";
        page.source = "export function Page() { return null }";
        page.files = BytesMap{{"fork/src/Button.tsx", "export const Button = () => null;"}};
        page.args = std::move(props);
        page.globals = std::move(globals);
        return *model.add(CanvasNode::make("Button Local", 200, 0, 100, 100, page), false);
    }
    CanvasNode item(const Uuid& id) const {
        for (const auto& node : model.items())
            if (node.id == id) return node;
        throw std::out_of_range("no such item");
    }
    // The titles of the sections a person sees, top to bottom, and of the
    // buttons that stand between them.
    static std::vector<std::string> shownSections(Gtk::Widget& root) {
        std::vector<std::string> titles;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            if (!child->get_mapped()) continue;
            if (auto* section = dynamic_cast<InspectorSection*>(child))
                titles.push_back(section->title());
            else if (auto* button = dynamic_cast<Gtk::Button*>(child))
                titles.push_back(button->get_label());
            else
                std::ranges::copy(shownSections(*child), std::back_inserter(titles));
        }
        return titles;
    }
};

// What each kind of selection shows, in the order it is read: a local
// component has its own origin and name, private sources, props and globals,
// then its page source; a web page and an empty selection only the canvas's.
TEST_F(StoryInspectorViewTest, EachSelectionShowsItsOwnSectionsInOrder) {
    reader.metadata = StoryControlMetadata::fromPayload(nlohmann::json::parse(R"({
        "argTypes": {"label": {"control": "text"}},
        "globalTypes": {"theme": {"options": ["light", "dark"]}}})"));
    auto story = addStory({});
    auto local = addLocalComponent({}, {});
    auto web =
        *model.add(CanvasNode::make("Docs", 0, 400, 100, 100, WebPageContent{"https://example.com"}), false);
    StoryInspectorView view(*store, reader);
    show(view, 320, 3000);

    const std::vector<std::string> canvasOnly = {"Canvas globals", "Manual canvas globals"};
    struct Case {
        std::string name;
        std::optional<Uuid> selected;
        std::vector<std::string> sections;
    };
    const std::vector<Case> cases = {
        {"a story frame",
         story,
         {"Source", "Viewport", "Properties", "Manual args", "Frame globals", "Manual frame globals",
          "Canvas globals", "Manual canvas globals"}},
        {"a local component",
         local,
         {"Branch dependencies", "Component", "Source", "Viewport", "Properties",
          "Reset props to copied defaults", "Manual props", "Frame globals", "Use canvas globals",
          "Manual frame globals", "Advanced source", "Canvas globals", "Manual canvas globals"}},
        {"a web page", web, canvasOnly},
        {"nothing", std::nullopt, canvasOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.select(c.selected, false);
        settle();
        EXPECT_EQ(shownSections(view), c.sections);
    }
}

// Every manual field stores its pairs over the values it edits, keeping the
// typed values the text cannot show and dropping plain ones it no longer
// names, as one step; the field then shows what was stored.
TEST_F(StoryInspectorViewTest, EachManualFieldAppliesItsPairsToTheValuesItEdits) {
    const StringMap before = {{"a", "1"}, {"j", "@morvex-json:2"}};
    const StringMap after = {{"b", "3"}, {"j", "@morvex-json:2"}};
    auto story = addStory(before);
    auto local = addLocalComponent(before, before);
    (void)store->changeCanvasTheme(before);
    (void)store->updateStory(story, {.globals = before});
    StoryInspectorView view(*store, reader);
    show(view, 320, 3000);

    auto storyOf = [&](bool globals) {
        auto node = item(story);
        const auto* content = storyContent(node);
        return globals ? content->globals : content->args;
    };
    auto pageOf = [&](bool globals) {
        auto node = item(local);
        const auto* page = designPageContent(node);
        return (globals ? page->globals : page->args).value_or(StringMap{});
    };
    struct Case {
        Uuid selected;
        StoryPairsEditor& editor;
        std::string apply;
        std::function<StringMap()> values;
    };
    const std::vector<Case> cases = {
        {story, view.manualArgs(), "Apply Args", [&] { return storyOf(false); }},
        {story, view.manualFrameGlobals(), "Apply Frame Globals", [&] { return storyOf(true); }},
        {story, view.manualCanvasGlobals(), "Apply Canvas Globals", [&] { return model.globals(); }},
        {local, view.localControls().manualProps(), "Apply Props", [&] { return pageOf(false); }},
        {local, view.localControls().manualFrameGlobals(), "Apply Frame globals",
         [&] { return pageOf(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apply);
        canvas.select(c.selected, false);
        EXPECT_EQ(c.editor.text(), "a: 1") << "typed values are left out of the text";
        EXPECT_EQ(c.editor.applyButton().get_label().raw(), c.apply);
        if (!c.editor.isExpanded()) {
            ASSERT_TRUE(press(*c.editor.headerButton()));
        }
        c.editor.textView().get_buffer()->set_text("b:3");
        EXPECT_EQ(c.values(), before) << "typing alone changes nothing";
        ASSERT_TRUE(press(c.editor.applyButton()));
        EXPECT_EQ(c.values(), after);
        EXPECT_EQ(c.editor.text(), "b: 3");
        store->undo();
        EXPECT_EQ(c.values(), before);
    }
}

// A local component's rows edit its own props and globals, over the canvas's
// globals it inherits; the story frame's sections stay out of the way.
TEST_F(StoryInspectorViewTest, ALocalComponentsRowsEditItsOwnPropsAndGlobals) {
    reader.metadata = StoryControlMetadata::fromPayload(nlohmann::json::parse(R"({
        "argTypes": {"label": {"control": "text"}},
        "globalTypes": {"theme": {"options": ["light", "dark"]}}})"));
    (void)store->changeCanvasTheme({{"theme", "@morvex-json:\"light\""}});
    auto local = addLocalComponent({{"label", "Copy"}}, {});
    canvas.select(local, false);
    StoryInspectorView view(*store, reader);
    show(view, 320, 3000);
    auto pageOf = [&] { return *designPageContent(item(local)); };

    auto& controls = view.localControls();
    EXPECT_FALSE(view.properties().get_visible());
    EXPECT_EQ(controls.properties().headerButton()->get_tooltip_text(),
              "Changes apply only to this local component");
    EXPECT_EQ(controls.frameGlobals().headerButton()->get_tooltip_text(),
              "Inherit canvas settings unless overridden");
    auto* label = controls.properties().row("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->entry()->get_text(), "Copy");
    label->entry()->set_text("Paste");
    ASSERT_TRUE(press(*label->applyButton()));
    EXPECT_EQ(pageOf().args, (StringMap{{"label", "@morvex-json:\"Paste\""}}));
    EXPECT_EQ(store->history().undoActionName(), AppStore::kChangeArgsUndoName);

    auto* theme = controls.frameGlobals().row("theme");
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->menu()->title(), "light") << "inherited from the canvas";
    theme->menu()->choose("\"dark\"");
    EXPECT_EQ(pageOf().globals, (StringMap{{"theme", "@morvex-json:\"dark\""}}));
    EXPECT_EQ(store->history().undoActionName(), AppStore::kChangeStoryGlobalsUndoName);
    ASSERT_TRUE(press(controls.useCanvasGlobalsButton()));
    EXPECT_EQ(pageOf().globals, StringMap{});
    ASSERT_TRUE(press(controls.resetPropsButton()));
    EXPECT_EQ(pageOf().args, StringMap{});
    store->undo();
    EXPECT_EQ(pageOf().args, (StringMap{{"label", "@morvex-json:\"Paste\""}}));
}

TEST_F(StoryInspectorViewTest, LockedGlobalsCannotBeEditedAndReviewedArgsReset) {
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
    canvas.hooks.onPropertyReview(id, {"count", "label"});
    ASSERT_TRUE(review.get_visible());
    EXPECT_TRUE(findLabel(review, "Properties need review"));
    EXPECT_EQ(
        view.recovery().reviewNotice().get_text(),
        "These saved values don’t match the current component: count, label. The preview uses component "
        "defaults for them; your saved values are kept for switching back.");
    canvas.hooks.onPropertyReview(id, {"count"});
    ASSERT_TRUE(press(view.recovery().resetReviewedButton()));
    EXPECT_EQ(args(id), (StringMap{{"label", "@morvex-json:\"Hi\""}}));
    EXPECT_FALSE(review.get_visible());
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
    count->entry()->set_text("inf");
    ASSERT_TRUE(press(*count->applyButton())) << "it reads as a number";
    EXPECT_TRUE(args(id).empty());
    EXPECT_TRUE(count->refusal().get_visible());

    auto* label = view.properties().row("label");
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
    store->setPreviewHealth(PreviewHealth::connected);
    EXPECT_TRUE(unavailable.get_visible()) << "an empty catalog lacks every story";
    EXPECT_TRUE(findLabel(unavailable, "Story unavailable"));
    EXPECT_TRUE(view.recovery().chooseReplacementButton().get_visible());
    EXPECT_TRUE(view.recovery().unavailableHelpButton().get_visible());
    EXPECT_FALSE(view.identity().tags().get_visible());
    EXPECT_FALSE(view.source().storyFileButton().get_sensitive());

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
