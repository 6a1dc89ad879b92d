/*
 * Checks how edits to story args, frame globals and canvas globals travel from the store into the
 * model, the undo history and the saved file. The store picks the target from the current
 * selection, so a test first adds and selects an item, then edits through the store and reads the
 * result back from the model. Further tests cover which item the inspector's controls refer to and
 * when their metadata is published.
 */
#include "document/CanvasNodeAccessors.h"
#include "platform/AppPaths.h"
#include "storybook/StoryControlValue.h"
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

CanvasNode localComponentItem(const std::string& title) {
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "button";
    page.storyID = "local-button--page";
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export default function Button() { return null; }";
    page.files = BytesMap{{"Button.tsx", "export {}"}};
    return CanvasNode::make(title, 0, 0, 100, 100, page);
}

// Differs from a local component in its kind alone, so a different outcome of setArgs() can be put
// down to the kind.
CanvasNode designItem(const std::string& title) {
    auto item = localComponentItem(title);
    std::get<LiveDesignPageContent>(item.content).kind = LiveDesignPageContent::Kind::design;
    return item;
}

class AppStoreStoryControlsTest : public StoreTest {
  protected:
    // Returns a copy, so call it again after an edit to see the change. An unknown id records a
    // failure and gives a default node instead of stopping the test.
    CanvasNode item(const Uuid& id) const {
        for (auto& node : model.items())
            if (node.id == id) return node;
        ADD_FAILURE() << "no item " << id.toString();
        return {};
    }
    // The node has to be a story artboard. The reference points into it, so with a temporary, as
    // in story(item(id)), it is good until the end of the full expression and must not be stored.
    const StoryArtboardContent& story(const CanvasNode& node) const { return *storyContent(node); }
};

TEST_F(AppStoreStoryControlsTest, EachEditIsOneNamedStepAndUndoRestoresIt) {
    auto id = addSelected(storyItem("Button"));
    const StringMap args{{"label", "@morvex-json:\"Hi\""}};
    struct Case {
        const char* undoName;
        std::function<Result<void>()> edit;
        std::function<bool()> applied;
    };
    // The first two edits act on the selected artboard; the third acts on the whole canvas and is
    // therefore read from the model's globals.
    const Case cases[] = {
        {"Change component properties", [&] { return store->setArgs(args); },
         [&] { return story(item(id)).args == args; }},
        {"Change frame theme",
         [&] {
             return store->setStoryGlobals({{"theme", "@morvex-json:\"dark\""}});
         },
         [&] { return story(item(id)).globals.at("theme") == "@morvex-json:\"dark\""; }},
        {"Change canvas theme",
         [&] {
             return store->changeCanvasTheme({{"locale", "fr"}});
         },
         [&] {
             return model.globals() == StringMap{{"locale", "fr"}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undoName);
        auto before = encoded(model.snapshot());
        ASSERT_TRUE(c.edit().has_value());
        EXPECT_TRUE(c.applied());
        EXPECT_EQ(store->history().undoActionName(), c.undoName);
        // Makes the same edit twice and undoes once. Had the repeat added a step, that single undo
        // would lead back to the edited state and not to the snapshot taken before.
        ASSERT_TRUE(c.edit().has_value());
        store->undo();
        EXPECT_EQ(encoded(model.snapshot()), before) << "the same map again made no second step";
    }
}

TEST_F(AppStoreStoryControlsTest, SelectionRulesDecideWhatChanges) {
    // Nothing selected: nothing changes, no step.
    auto story = model.add(storyItem("Card"), false).value();
    ASSERT_TRUE(store->setArgs({{"a", "b"}}).has_value());
    EXPECT_TRUE(storyContent(item(story))->args.empty());
    EXPECT_FALSE(store->history().canUndo());

    auto html = addSelected(htmlItem("Frame"));
    ASSERT_TRUE(store->setArgs({{"a", "b"}}).has_value());
    EXPECT_FALSE(store->history().canUndo()) << "an HTML frame has no args";
    (void)html;

    auto design = addSelected(designItem("Landing"));
    ASSERT_TRUE(store->setArgs({{"a", "b"}}).has_value());
    EXPECT_FALSE(designPageContent(item(design))->args.has_value()) << "a design page is not a component";

    auto local = addSelected(localComponentItem("Button"));
    ASSERT_TRUE(store->setArgs({}).has_value());
    // A page's args are optional, so an empty map that was set can be told from args that were
    // never set, as on the design page above.
    EXPECT_EQ(designPageContent(item(local))->args, StringMap{}) << "present, even when empty";
    ASSERT_TRUE(store->setStoryGlobals({{"theme", "dark"}}).has_value());
    EXPECT_EQ(designPageContent(item(local))->globals, (StringMap{{"theme", "dark"}}));
}

TEST_F(AppStoreStoryControlsTest, AnOversizedValueIsRefusedWholeAndChangesNothing) {
    auto id = addSelected(storyItem("Button"));
    ASSERT_TRUE(store->setArgs({{"label", "@morvex-json:\"Hi\""}}).has_value());
    auto before = encoded(model.snapshot());
    auto steps = store->historyRevision();
    // This value is the prefix plus 1 << 20 = 1,048,576 characters, while "other" is a single
    // character. The document must stay as it was, so the short value may not be applied on its
    // own either.
    std::string huge = std::string(StoryControlValue::kTypedPrefix) + std::string(1 << 20, 'x');
    for (auto edit : {&AppStore::setArgs, &AppStore::setStoryGlobals, &AppStore::changeCanvasTheme}) {
        auto result = ((*store).*edit)({{"label", huge}, {"other", "1"}});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "valueTooLong");
    }
    EXPECT_EQ(encoded(model.snapshot()), before);
    EXPECT_EQ(store->historyRevision(), steps);
    (void)id;
}

TEST_F(AppStoreStoryControlsTest, ControlsTargetFollowsTheSelectionOrTheFirstStory) {
    auto first = model.add(storyItem("First"), false).value();
    auto html = addSelected(htmlItem("Frame"));
    auto identity = store->inspectorControlsLoadID();
    EXPECT_EQ(identity.selection, html);
    // An HTML frame has no story controls, so the target falls back to the page's story while the
    // selection stays the frame.
    EXPECT_EQ(identity.target, first);
    EXPECT_EQ(identity.storyID, "First--primary");
    EXPECT_EQ(identity.baseURL, "http://127.0.0.1:6006");
    EXPECT_FALSE(identity.previewReady);

    auto local = addSelected(localComponentItem("Button"));
    identity = store->inspectorControlsLoadID();
    // A selected local component is its own target, even with a story on the page.
    EXPECT_EQ(identity.target, local);
    EXPECT_EQ(identity.source, "export default function Button() { return null; }");
    ASSERT_TRUE(identity.files.has_value());
    EXPECT_EQ(identity.files->size(), 1u);
}

TEST_F(AppStoreStoryControlsTest, MetadataOfTheShownItemIsPublished) {
    auto shown = addSelected(storyItem("Shown"));
    auto other = model.add(storyItem("Other"), false).value();
    int published = 0;
    auto subscription = store->observe([&](AppStore::Published field) {
        if (field == AppStore::Published::storyControlMetadata) ++published;
    });
    ASSERT_TRUE(view.hooks.onStoryControlMetadataChanged);
    view.hooks.onStoryControlMetadataChanged(other);
    EXPECT_EQ(published, 0) << "another item's controls do not concern the inspector";
    view.hooks.onStoryControlMetadataChanged(shown);
    EXPECT_EQ(published, 1);
}

TEST_F(AppStoreStoryControlsTest, ArgsAndGlobalsSurviveSaveAndReopen) {
    auto id = addSelected(storyItem("Button"));
    // The values mix typed JSON, plain text and JSON containing the escape \/. They are compared
    // as text, so a save that parsed them and wrote a bare slash back would fail here.
    const StringMap args{{"count", "@morvex-json:3"},
                         {"label", "plain text"},
                         {"style", R"(@morvex-json:{"a":[1,"x\/y"],"b":null})"}};
    ASSERT_TRUE(store->setArgs(args).has_value());
    ASSERT_TRUE(store->setStoryGlobals({{"theme", "@morvex-json:\"dark\""}}).has_value());
    ASSERT_TRUE(store->changeCanvasTheme({{"locale", "@morvex-json:\"fr\""}}).has_value());
    auto path = model.save(AppPaths::home() / "Controls.morvex");
    ASSERT_TRUE(path.has_value());

    ManualMainQueue otherQueue;
    // The second model shares neither queue nor items with the saved one, so the values must come
    // from the file. Its queue is declared first and so outlives the model built on it.
    CanvasModel reopened{otherQueue};
    ASSERT_TRUE(reopened.open(*path).has_value());
    auto items = reopened.items();
    auto found = std::ranges::find(items, id, &CanvasNode::id);
    ASSERT_NE(found, items.end());
    EXPECT_EQ(storyContent(*found)->args, args);
    EXPECT_EQ(storyContent(*found)->globals, (StringMap{{"theme", "@morvex-json:\"dark\""}}));
    EXPECT_EQ(reopened.globals(), (StringMap{{"locale", "@morvex-json:\"fr\""}}));
}

} // namespace
} // namespace morvex::test
