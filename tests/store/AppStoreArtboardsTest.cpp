/*
 * Follows what the store does with artboards: adding stories, duplicating, deleting and replacing,
 * each with its undo step. The fixture connects a tab to a Storybook address; a test then calls
 * the store or a canvas hook and reads the outcome from the model's items, the view's recorded
 * commands and reveals, and the history. A story takes one of two paths: a new artboard on the
 * canvas, or an "insert" command sent to an existing frame, which leaves the canvas items
 * unchanged. Many tests are tables of cases that share one store, so each pass resets what the
 * previous one left.
 */
#include "document/CanvasNodeAccessors.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <algorithm>
#include <optional>

namespace morvex::test {
namespace {

const std::string kAddress = "http://127.0.0.1:6006";
// The fields run id, name, title, whereas the entries given to `indexJson` further down run id,
// title, name.
const StoryRef kPrimary{
    "forms-button--primary", "Primary", "Forms/Inputs/Button", std::nullopt, std::nullopt, {}};

LiveDesignPageContent designPage(const std::string& slug) {
    LiveDesignPageContent page;
    page.slug = slug;
    page.storyTitle = "Morvex/Design pages";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = kAddress;
    page.source = "export function Page() { return null }";
    return page;
}

// A tab connected to a Storybook at kAddress. The bootstrap the connection
// starts waits on the manual queue, which these tests never run.
class AppStoreArtboardsTest : public StoreTest {
  protected:
    AppStoreArtboardsTest() {
        model.connectWorkspace(WorkspaceConnection{
            "project", makeTempFolder("project").string(), std::nullopt, ".", kAddress, {}});
    }

    std::optional<CanvasNode> item(const Uuid& id) const {
        // Searches the page being shown and returns a copy, so a result taken before a change can
        // be compared with the item afterwards.
        for (auto& node : model.items())
            if (node.id == id) return node;
        return std::nullopt;
    }
    // The items added since `before` items were on the page.
    std::vector<CanvasNode> addedSince(std::size_t before) const {
        auto items = model.items();
        // Relies on new items being appended: everything past the old count is new. The count must
        // be taken before the call under test.
        return {items.begin() + static_cast<std::ptrdiff_t>(before), items.end()};
    }
};

TEST_F(AppStoreArtboardsTest, AStoryBecomesAnArtboardAtThePointOrAtTheFreePlacement) {
    addSelected(webItem("Site")); // 0..100: the free placement is right of it
    struct Case {
        std::string name;
        std::optional<CanvasPoint> at;
        CanvasPoint expected;
        bool revealed;
    };
    // The existing item ends at 100 and a gap of 48 follows, hence x 148. A drop uses the point
    // itself as the top left corner and does not move the view, since the user is already looking
    // there.
    const std::vector<Case> cases = {
        {"from the library", std::nullopt, {148, 0}, true},
        {"dropped on an empty spot", CanvasPoint{-900, 200}, {-900, 200}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto before = model.items().size();
        // Setup and earlier cases also cause reveals, so the list is emptied to count only those
        // of this call.
        view.reveals.clear();
        store->addStory(kPrimary, test.at);

        auto added = addedSince(before);
        ASSERT_EQ(added.size(), 1u);
        const auto& artboard = added.front();
        EXPECT_EQ(artboard.title, "Button / Primary");
        EXPECT_EQ((CanvasRect{artboard.x, artboard.y, artboard.width, artboard.height}),
                  (CanvasRect{test.expected.x, test.expected.y, 800, 600}));
        const auto* story = storyContent(artboard);
        ASSERT_TRUE(story);
        EXPECT_EQ(*story, (StoryArtboardContent{kAddress, kPrimary.id, {}, {}, std::nullopt}));
        EXPECT_TRUE(model.pendingStorySizes().contains(artboard.id)) << "sized to the story once measured";
        EXPECT_EQ(store->selectedItemID(), artboard.id);
        EXPECT_EQ(view.reveals.size(), test.revealed ? 1u : 0u);
        EXPECT_EQ(store->history().undoActionName(), "Add Story");
        // Undoing also returns the page to its single item, so the next case starts from the same
        // layout.
        store->undo();
        EXPECT_FALSE(item(artboard.id)) << "one undo step takes the story back";
    }
}

TEST_F(AppStoreArtboardsTest, AStoryGoesIntoTheFrameUnderThePointOrTheSelectedPage) {
    auto frame = [](std::string title, CanvasNode::Content content, std::optional<HTMLCanvasKind> kind) {
        // Every target covers x 100 to 500 and y 100 to 400, which the drop points below are
        // chosen against.
        auto node = CanvasNode::make(std::move(title), 100, 100, 400, 300, std::move(content));
        node.canvasKind = kind;
        return node;
    };
    const auto html = HTMLArtboardContent{"<main></main>", false, "src/styles.css"};
    const auto story = StoryArtboardContent{kAddress, "card--basic", {}, {}, std::nullopt};
    struct Case {
        std::string name;
        CanvasNode target;
        std::optional<CanvasPoint> at;
        // The values of the "insert" command; none when the story becomes an artboard.
        std::optional<StringMap> placement;
    };
    // x is measured from the frame's left edge, 150 - 100 = 50, and y upwards from its bottom
    // edge, 400 - 250 = 150. The point lies halfway down, so measuring from the top would give 150
    // too; the test of overlapping frames tells the two apart.
    const StringMap dropped{{"x", "50.0"}, {"y", "150.0"}, {"atRoot", "true"}};
    const StringMap intoSelection{{"x", "32.0"}, {"y", "32.0"}, {"atRoot", "false"}};
    // A drop and a selection differ for story artboards: one takes a story dropped on it, but a
    // selected one does not, and a new artboard is made. The drop at x 500 lies exactly on the
    // right edge, which no longer belongs to the frame.
    const std::vector<Case> cases = {
        {"dropped on a story artboard", frame("Story", story, std::nullopt), CanvasPoint{150, 250}, dropped},
        {"dropped on an HTML frame", frame("Frame", html, HTMLCanvasKind::frame), CanvasPoint{150, 250},
         dropped},
        {"dropped on a design page", frame("Page", designPage("page"), std::nullopt), CanvasPoint{150, 250},
         dropped},
        {"dropped right of the frame", frame("Frame", html, std::nullopt), CanvasPoint{500, 250},
         std::nullopt},
        {"dropped on a web page", frame("Site", WebPageContent{"https://example.com"}, std::nullopt),
         CanvasPoint{150, 250}, std::nullopt},
        {"dropped on a loose text", frame("Text", html, HTMLCanvasKind::text), CanvasPoint{150, 250},
         std::nullopt},
        {"an HTML frame selected", frame("Frame", html, std::nullopt), std::nullopt, intoSelection},
        {"a design page selected", frame("Page", designPage("page"), std::nullopt), std::nullopt,
         intoSelection},
        {"a story artboard selected", frame("Story", story, std::nullopt), std::nullopt, std::nullopt},
        {"a web page selected", frame("Site", WebPageContent{"https://example.com"}, std::nullopt),
         std::nullopt, std::nullopt},
    };
    // The canvas globals must show up in the inserted story's address, as `globals=theme:dark` in
    // the expected values.
    model.setCanvasGlobals({{"theme", "dark"}});
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        model.setItems({});
        view.commands.clear();
        auto target = addSelected(test.target);
        // With the selection cleared, a drop can find its frame only through the point.
        if (test.at) view.select(std::nullopt, false);
        // Hidden beforehand so that the check at the end shows that inserting opens the inspector.
        store->showInspector(false);

        store->addStory(kPrimary, test.at);

        if (!test.placement) {
            EXPECT_TRUE(view.commands.empty());
            EXPECT_EQ(model.items().size(), 2u) << "a new artboard instead";
            continue;
        }
        EXPECT_EQ(model.items().size(), 1u) << "the canvas itself is not changed";
        ASSERT_EQ(view.commands.size(), 1u);
        const auto& command = view.commands.front();
        EXPECT_EQ(command.itemID, target);
        EXPECT_EQ(command.action, "insert");
        StringMap expected{
            {"kind", "component"},
            {"name", "Button / Primary"},
            {"src", kAddress + "/iframe.html?id=forms-button--primary&viewMode=story&globals=theme:dark"},
            {"storyID", kPrimary.id},
            {"width", "800.0"},
            {"height", "600.0"},
        };
        // The placement keys do not occur in the common values, so all of them are added; `insert`
        // would silently keep the old value for a repeated key.
        expected.insert(test.placement->begin(), test.placement->end());
        EXPECT_EQ(command.values, expected);
        EXPECT_EQ(store->selectedItemID(), target);
        EXPECT_FALSE(store->inspectorCollapsed());
    }
}

TEST_F(AppStoreArtboardsTest, TheTopmostFrameUnderTheDropTakesTheStory) {
    // The frames overlap from 100 to 400 in both directions and the drop falls inside that area.
    // The item added later lies on top.
    auto below = model.add(htmlItem("Below", 0, 0, 400, 400), false);
    auto above = model.add(htmlItem("Above", 100, 100, 400, 400), false);
    ASSERT_TRUE(below && above);
    store->addStory(kPrimary, CanvasPoint{150, 160.5});
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands.front().itemID, *above);
    EXPECT_EQ(view.commands.front().values.at("x"), "50.0");
    // `above` ends at 500, so its bottom edge is 500 - 160.5 = 339.5 below the drop. Measured from
    // the top it would be 60.5, so this value fixes the upward direction.
    EXPECT_EQ(view.commands.front().values.at("y"), "339.5");
}

TEST(AppStoreStoryTitleTest, TakesTheLastPartOfTheTitleAndTheName) {
    struct Case {
        std::string title;
        std::string expected;
    };
    // Empty parts are skipped, so "Forms//Button/" still yields "Button". A title made only of
    // slashes has no usable part and is taken whole.
    const Case cases[] = {
        {"Forms/Inputs/Button", "Button / Primary"},
        {"Forms//Button/", "Button / Primary"},
        {"Button", "Button / Primary"},
        {"//", "// / Primary"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        StoryRef story{"id", "Primary", test.title, std::nullopt, std::nullopt, {}};
        EXPECT_EQ(AppStore::storyArtboardTitle(story), test.expected);
    }
}

TEST_F(AppStoreArtboardsTest, WithoutAStorybookAddressNothingIsAdded) {
    model.connectWorkspace(std::nullopt);
    // With an address this selected frame would take the story, so the case covers both routes: an
    // insert into the selection and a new artboard.
    addSelected(htmlItem("Frame"));
    // Read after the setup, so the final comparison covers only the three calls below.
    int changes = viewChanges;
    store->addStory(kPrimary, std::nullopt);
    store->addStory(kPrimary, CanvasPoint{10, 10});
    store->addAllStories(ComponentGroup{"Forms/Inputs/Button", {kPrimary}});
    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(viewChanges, changes);
}

TEST_F(AppStoreArtboardsTest, AllStoriesOfAComponentBecomeArtboardsInOneChange) {
    // This artboard already shows one of the group's stories, which decides what is selected and
    // revealed afterwards.
    auto older =
        model.add(CanvasNode::make("Older", 0, 0, 100, 100,
                                   StoryArtboardContent{kAddress, "button--b", {}, {}, std::nullopt}),
                  false);
    addSelected(htmlItem("Frame", 200, 0, 100, 100));
    ComponentGroup group{"Button",
                         {{"button--a", "A", "Button", {}, {}, {}},
                          {"button--b", "B", "Button", {}, {}, {}},
                          {"button--c", "C", "Button", {}, {}, {}}}};
    int changes = viewChanges;
    view.reveals.clear();

    store->addAllStories(group);

    EXPECT_EQ(viewChanges, changes + 1);
    EXPECT_TRUE(view.commands.empty()) << "the selected frame takes nothing";
    auto added = addedSince(2);
    ASSERT_EQ(added.size(), 3u);
    std::vector<double> xs;
    for (const auto& artboard : added)
        xs.push_back(artboard.x);
    // The frame ends at 300, so the row starts at 348. Each next artboard is one width and one gap
    // further on: 348 + 800 + 48 = 1196, then 2044. The story already on the page gets a new
    // artboard as well.
    EXPECT_EQ(xs, (std::vector<double>{348, 1196, 2044}));
    ASSERT_FALSE(view.reveals.empty());
    // The reveal covers every artboard showing one of the group's stories, the older one first,
    // and that first one becomes the selection.
    std::vector<Uuid> expected{*older, added[0].id, added[1].id, added[2].id};
    EXPECT_EQ(view.reveals.back().ids, expected);
    EXPECT_EQ(store->selectedItemID(), *older);
    EXPECT_EQ(store->history().undoActionName(), "Add Stories");
    store->undo();
    EXPECT_EQ(model.items().size(), 2u) << "the whole group goes in one step";
}

TEST_F(AppStoreArtboardsTest, DuplicatingIsOneStepThatUndoAndRedoAlternate) {
    auto source = addSelected(storyItem("Card", 10, 20, 300, 200));
    store->showInspector(false);
    ASSERT_TRUE(store->canDuplicate(source));

    store->duplicateArtboard(source);

    ASSERT_EQ(model.items().size(), 2u);
    // Held by value because its id and frame are still needed after undo has taken the item away.
    auto copy = model.items().back();
    EXPECT_EQ(copy.title, "Card Copy");
    // The copy stands to the right at the same height: 10 + 300 + 48 = 358.
    EXPECT_EQ((CanvasRect{copy.x, copy.y, copy.width, copy.height}), (CanvasRect{358, 20, 300, 200}));
    EXPECT_EQ(store->selectedItemID(), copy.id);
    EXPECT_FALSE(store->inspectorCollapsed());
    EXPECT_EQ(store->history().undoActionName(), "Duplicate");

    store->undo();
    EXPECT_FALSE(item(copy.id));
    // Undoing the duplicate is itself a removal and registers its reverse under that name. From
    // then on undo and redo trade the same step, so "Duplicate" does not come back.
    EXPECT_EQ(store->history().redoActionName(), "Remove Frame");
    store->redo();
    EXPECT_TRUE(item(copy.id));
    EXPECT_EQ(store->history().undoActionName(), "Remove Frame");
    store->undo();
    EXPECT_FALSE(item(copy.id));
}

TEST_F(AppStoreArtboardsTest, OnlyArtboardsOfThePageShownAreDuplicated) {
    auto page = model.add(CanvasNode::make("Page", 0, 0, 100, 100, designPage("page")), false);
    auto story = model.add(storyItem("Story"), false);
    ASSERT_TRUE(page && story);
    EXPECT_TRUE(store->canDuplicate(*page));
    EXPECT_FALSE(store->canDuplicate(Uuid::random()));
    // A design page's copy is a new page with files of its own; where they
    // cannot be written, nothing is added and the status line says why.
    store->duplicateArtboard(*page);
    EXPECT_EQ(model.items().size(), 2u);
    EXPECT_FALSE(store->canUndo());
    EXPECT_FALSE(store->catalogMessage().empty());

    model.addPage();
    // The lookup covers only the page being shown, and the page just added has become that one.
    EXPECT_FALSE(store->canDuplicate(*story)) << "another page's item is unknown here";
}

TEST_F(AppStoreArtboardsTest, DeletingAndRestoringAlternateUnderTheNameOfTheContent) {
    struct Case {
        std::string name;
        CanvasNode item;
        std::string undoName;
    };
    // The step's name follows the content: stories and web pages are removed as frames, while HTML
    // frames share the design pages' wording.
    const std::vector<Case> cases = {
        {"story", storyItem("Story"), "Remove Frame"},
        {"web page", webItem("Site"), "Remove Frame"},
        {"HTML frame", htmlItem("Frame"), "Delete Design Page"},
        {"design page", CanvasNode::make("Page", 0, 0, 100, 100, designPage("page")), "Delete Design Page"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // An item in front puts the deleted one at the second place, so the check after undo has a
        // position to confirm.
        model.setItems({storyItem("Before")});
        auto id = addSelected(test.item);
        // The comment shows that deleting takes an item's comments along and that undo brings them
        // back with the same id.
        auto comment = model.addComment(id, {5, 5}, "Look here");
        ASSERT_TRUE(comment);

        store->deleteArtboard(id, true);
        EXPECT_FALSE(item(id));
        EXPECT_TRUE(model.comments().empty());
        EXPECT_FALSE(store->selectedItemID());
        EXPECT_EQ(store->history().undoActionName(), test.undoName);

        store->undo();
        ASSERT_TRUE(item(id));
        EXPECT_EQ(model.items().back().id, id) << "back at its place";
        ASSERT_EQ(model.comments().size(), 1u);
        EXPECT_EQ(model.comments().front().id, *comment);
        EXPECT_EQ(store->selectedItemID(), id);
        EXPECT_EQ(store->history().redoActionName(), test.undoName);

        store->redo();
        EXPECT_FALSE(item(id));
        // Counted after the redo, so the comparison sees only the call with the unknown id.
        auto steps = store->history().undoCount();
        store->deleteArtboard(Uuid::random(), true);
        EXPECT_EQ(store->history().undoCount(), steps) << "an unknown id registers nothing";
    }
}

TEST_F(AppStoreArtboardsTest, DeletingWithoutUndoLeavesNoStep) {
    auto id = addSelected(storyItem("Story"));
    store->deleteArtboard(id, false);
    EXPECT_FALSE(item(id));
    EXPECT_FALSE(store->canUndo());
}

TEST_F(AppStoreArtboardsTest, AReplacedStoryKeepsTheFrameAndItsSettingsInOneStepWithNoRedo) {
    // A story can be replaced only by one the catalog holds, so the replacement is listed first.
    store->applyCatalog(indexJson({{"button--secondary", "Button", "Secondary"}}));
    // Arguments, globals, a viewport, design edits and a comment are all filled in, because an
    // item with empty settings could not show that they survive.
    auto id = addSelected(CanvasNode::make(
        "Button / Gone", 10, 20, 300, 200,
        StoryArtboardContent{kAddress, "button--gone", {{"label", "Hi"}}, {{"theme", "dark"}}, "mobile"}));
    model.updateDesignEdits(id, R"({"version":1})");
    ASSERT_TRUE(model.addComment(id, {5, 5}, "Look here"));
    // Review and failure state belong to the old story. Both are put in place and confirmed first,
    // so that their absence after the replacement means something.
    view.hooks.onPropertyReview(id, {"label"});
    view.hooks.onPreviewStateChanged(id, ArtboardPreviewFailure{"Gone", "missingStory"});
    ASSERT_TRUE(store->propertyReview().contains(id));
    ASSERT_TRUE(store->previewFailures().contains(id));
    auto before = *item(id);
    // The setup may have filled these lists; emptied here, they record only what the replacement
    // and its undo ask for.
    view.previewRetries.clear();
    view.snapshotClears.clear();

    store->replaceStory(id, "button--secondary");
    auto replaced = *item(id);
    EXPECT_EQ(storyContent(replaced)->storyID, "button--secondary");
    // Putting the old story id back into a copy of the content leaves no permitted difference, so
    // the two snapshots must be equal. Any other field the replacement touched would show up here.
    StoryArtboardContent kept = *storyContent(replaced);
    kept.storyID = "button--gone";
    replaced.content = kept;
    CanvasEditSnapshot now, then;
    now.nodes = {replaced};
    then.nodes = {before};
    EXPECT_TRUE(now == then) << "only the story changed";
    EXPECT_EQ(model.comments().size(), 1u);
    EXPECT_FALSE(store->propertyReview().contains(id));
    EXPECT_FALSE(store->previewFailures().contains(id));
    EXPECT_EQ(view.snapshotClears, std::vector<Uuid>{id});
    EXPECT_EQ(view.previewRetries, std::vector<Uuid>{id});
    EXPECT_EQ(store->history().undoActionName(), "Replace Story");

    store->undo();
    EXPECT_EQ(storyContent(*item(id))->storyID, "button--gone");
    EXPECT_EQ(view.snapshotClears.size(), 2u) << "the old story's preview starts afresh too";
    EXPECT_FALSE(store->canRedo());

    // What cannot be replaced changes nothing and registers nothing.
    auto frame = addSelected(htmlItem("Frame"));
    // Counted after the new frame is added, so that step is not mistaken for one of the refused
    // replacements.
    auto steps = store->history().undoCount();
    struct Case {
        const char* name;
        Uuid id;
        std::string storyID;
    };
    for (const auto& c : {Case{"a story the catalog lacks", id, "button--missing"},
                          Case{"an HTML frame", frame, "button--secondary"},
                          Case{"an unknown item", Uuid::random(), "button--secondary"}}) {
        SCOPED_TRACE(c.name);
        store->replaceStory(c.id, c.storyID);
        EXPECT_EQ(store->history().undoCount(), steps);
    }
    EXPECT_EQ(storyContent(*item(id))->storyID, "button--gone");
}

TEST_F(AppStoreArtboardsTest, TheChooserOffersTheCatalogsStoriesByTitleAndNameAndTakesWhatWasPicked) {
    auto id = addSelected(storyItem("Gone"));
    store->presentStoryReplacement(id);
    EXPECT_TRUE(replacementChoosers.empty()) << "an empty catalog offers nothing";
    // A catalog that holds nothing but the harness must behave like an empty one, so no chooser
    // opens.
    store->applyCatalog(indexJson({{"morvex-design-pages--preview", "Morvex/Design pages", "Preview"}}));
    store->presentStoryReplacement(id);
    EXPECT_TRUE(replacementChoosers.empty()) << "the design pages' harness is no replacement";

    // Listed out of order on purpose: the choices below must come out sorted by title and then by
    // name, without the harness.
    store->applyCatalog(indexJson({{"morvex-design-pages--preview", "Morvex/Design pages", "Preview"},
                                   {"forms-button--secondary", "Forms/Button", "Secondary"},
                                   {"card--default", "Card", "Default"},
                                   {"forms-button--primary", "Forms/Button", "Primary"}}));
    struct Case {
        const char* name;
        StoryReplacementAlert::Answer answer;
        std::string expected;
    };
    // Indexes count from 0 in the sorted list, so 2 is "Forms/Button · Secondary". A picked index
    // takes precedence over the typed text: 7 is out of range, and the matching text beside it
    // does not rescue the answer. Typed text counts only when it equals an entry in full.
    const Case cases[] = {
        {"picked from the list", {2, "typed over"}, "forms-button--secondary"},
        {"typed exactly as listed", {std::nullopt, "Card · Default"}, "card--default"},
        {"typed as no entry reads", {std::nullopt, "Card"}, "storybook--gone"},
        {"picked outside the list", {7, "Card · Default"}, "storybook--gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replacementChoosers.clear();
        store->presentStoryReplacement(id);
        ASSERT_EQ(replacementChoosers.size(), 1u);
        EXPECT_EQ(replacementChoosers[0].alert.choices,
                  (std::vector<std::string>{"Card · Default", "Forms/Button · Primary",
                                            "Forms/Button · Secondary"}));
        // Sets the story back after the previous case, so "storybook--gone" as the expected id
        // means that nothing was replaced. The answer arrives after this change, as it would from
        // a dialog left open.
        model.updateStoryContent(id, [](StoryArtboardContent& story) { story.storyID = "storybook--gone"; });
        replacementChoosers[0].replace(c.answer);
        EXPECT_EQ(storyContent(*item(id))->storyID, c.expected);
    }
}

TEST_F(AppStoreArtboardsTest, TheCanvasHooksDropDuplicateAndIgnoreUnknownStories) {
    // The drop hook receives only a story id and looks the rest up in the catalog, so the story
    // must be listed first.
    store->applyCatalog(indexJson({{kPrimary.id, kPrimary.title, kPrimary.name}}));
    ASSERT_TRUE(view.hooks.onStoryDropped);

    view.hooks.onStoryDropped("missing--story", CanvasPoint{40, 50});
    EXPECT_TRUE(model.items().empty());

    view.hooks.onStoryDropped(kPrimary.id, CanvasPoint{40, 50});
    ASSERT_EQ(model.items().size(), 1u);
    auto dropped = model.items().front();
    EXPECT_EQ((CanvasPoint{dropped.x, dropped.y}), (CanvasPoint{40, 50}));
    EXPECT_EQ(dropped.title, "Button / Primary");

    view.hooks.onDuplicateRequested(dropped.id);
    EXPECT_EQ(model.items().size(), 2u);
    EXPECT_EQ(store->history().undoActionName(), "Duplicate");

    // An expired pointer shows that the hooks do not own the store; a strong reference held in one
    // would keep a closed tab alive.
    std::weak_ptr<AppStore> weak = store;
    store.reset();
    ASSERT_TRUE(weak.expired());
    // The view outlives the store, so its hooks can still be called and must notice that the store
    // is gone.
    view.hooks.onStoryDropped(kPrimary.id, CanvasPoint{0, 0});
    view.hooks.onDuplicateRequested(dropped.id);
    EXPECT_EQ(model.items().size(), 2u) << "a closed tab's hooks do nothing";
}

} // namespace
} // namespace morvex::test
