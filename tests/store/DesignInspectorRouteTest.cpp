/*
 * Sends inspector actions through a route and reads the outcome in two places: the canvas model
 * with its undo history, and the commands recorded by the view double. Each test puts an item on
 * the page, makes a route for it and sends; most also report a page selection beforehand. The
 * selection ids that guard a command come from the caller's expected ids when given, and otherwise
 * from the last report made for that same item.
 */
#include "store/DesignInspectorRoute.h"

#include "tests/store/StoreFixture.h"

#include <optional>
#include <string>
#include <vector>

using namespace morvex;
using namespace morvex::test;

namespace {

// The inspector's road for edits, over a real store and model: a loose
// canvas layer's own edits become canvas steps, everything else reaches the
// page with the guard of the selection it was made for.
class DesignInspectorRouteTest : public StoreTest {
  protected:
    // The canvas kind is what makes this a loose layer. The frame tests use htmlItem without it,
    // and there the same edits go to the page.
    CanvasNode looseText() {
        auto item = htmlItem("Label", 10, 20, 200, 40);
        item.canvasKind = HTMLCanvasKind::text;
        return item;
    }
    // Returns a copy, so a test has to call it again after an edit to see the new values.
    CanvasNode item(const Uuid& id) {
        for (const auto& node : model.items())
            if (node.id == id) return node;
        // ADD_FAILURE records the failure but does not leave the function, so a node must still be
        // returned.
        ADD_FAILURE() << "no such item";
        return looseText();
    }
    // The page reports two selected layers, the primary last.
    void reportSelection(const Uuid& id) {
        DesignEditorSnapshot snapshot;
        snapshot.selectedIDs = {"n-1", "n-2"};
        snapshot.selection = DesignEditorSelection{.id = "n-2", .name = "2 layers", .tag = "div"};
        // No real page runs here, so the report goes in through the view's hook. It counts for the
        // item whose id is passed along, not for whichever item is selected.
        view.hooks.onDesignEditorSnapshot(id, snapshot);
    }
    // The route is given a copy of the item as it stands now, so the item must already be on the
    // page.
    DesignInspectorRoute routeFor(const Uuid& id) {
        DesignInspectorRoute route(*store);
        route.setItem(item(id));
        return route;
    }
};

TEST_F(DesignInspectorRouteTest, ALooseLayersGeometryIsOneCanvasStepAndOnlyTheRestReachesThePage) {
    struct Case {
        const char* name;
        StringMap values;
        double x, y, width, height;
        // The canvas step, none when the canvas did not change.
        std::optional<std::string> undo;
        // What the page receives besides the guard; none when it receives nothing.
        std::optional<StringMap> page;
    };
    // Readable geometry goes to the canvas and is taken out of the page's command: width "0px"
    // becomes 1, "1e2px" is 100, and "-3.5" needs no unit. "auto" on its own changes nothing on
    // the canvas and goes on to the page, while "abc" beside a readable top is dropped from both.
    const std::vector<Case> cases = {
        {"left alone", {{"left", "24px"}}, 24, 20, 200, 40, "Change layer geometry", std::nullopt},
        {"zero width and a colour",
         {{"width", "0px"}, {"color", "red"}},
         10,
         20,
         1,
         40,
         "Change layer geometry",
         StringMap{{"color", "red"}}},
        {"auto width", {{"width", "auto"}}, 10, 20, 200, 40, std::nullopt, StringMap{{"width", "auto"}}},
        {"one unreadable, one readable",
         {{"left", "abc"}, {"top", "5px"}},
         10,
         5,
         200,
         40,
         "Change layer geometry",
         std::nullopt},
        {"exponent and fraction",
         {{"height", "1e2px"}, {"left", "-3.5"}},
         -3.5,
         20,
         200,
         100,
         "Change layer geometry",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = addSelected(looseText());
        reportSelection(id);
        // Setting up the item may already have recorded commands, and the checks below count from
        // zero.
        view.commands.clear();
        auto route = routeFor(id);
        // Taken after the setup, so that only the send can move it.
        auto revision = store->historyRevision();
        route.send("styles", c.values, "n-2", std::vector<std::string>{"n-1", "n-2"});

        auto moved = item(id);
        EXPECT_EQ(moved.x, c.x);
        EXPECT_EQ(moved.y, c.y);
        EXPECT_EQ(moved.width, c.width);
        EXPECT_EQ(moved.height, c.height);
        // Where no step is expected the revision is compared, not the undo name, because the step
        // of an earlier case could still be the one named there.
        if (c.undo)
            EXPECT_EQ(store->history().undoActionName(), *c.undo);
        else
            EXPECT_EQ(store->historyRevision(), revision) << "no canvas step";
        if (c.page) {
            ASSERT_EQ(view.commands.size(), 1u);
            // The guard is added to whatever is left for the page: the target as given, and the
            // selection ids joined by commas in the order they were passed.
            StringMap expected = *c.page;
            expected["targetID"] = "n-2";
            expected["selectionIDs"] = "n-1,n-2";
            EXPECT_EQ(view.commands[0].action, "styles");
            EXPECT_EQ(view.commands[0].values, expected);
        } else {
            EXPECT_TRUE(view.commands.empty());
        }
        // The cases share one model, so each takes its item away before the next one adds its own.
        model.remove({id});
    }
}

TEST_F(DesignInspectorRouteTest, ALooseLayersRenameIsACanvasStepAndStillReachesThePage) {
    auto id = addSelected(looseText());
    reportSelection(id);
    auto route = routeFor(id);
    // Unlike geometry, the name is not taken out of the command: the canvas title changes and the
    // page gets the same name as well.
    route.send("rename", {{"name", "Caption"}}, "n-2");
    EXPECT_EQ(item(id).title, "Caption");
    EXPECT_EQ(store->history().undoActionName(), "Rename layer");
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands[0].action, "rename");
    EXPECT_EQ(view.commands[0].values,
              (StringMap{{"name", "Caption"}, {"targetID", "n-2"}, {"selectionIDs", "n-1,n-2"}}))
        << "without expected ids the page's last reported selection guards the command";
}

TEST_F(DesignInspectorRouteTest, ALooseLayersDeleteDuplicateAndCopyActOnTheCanvasSelectionOnly) {
    // No page selection is reported here, since these three actions work from the canvas
    // selection.
    auto id = addSelected(looseText());
    auto route = routeFor(id);

    route.send("copy", {}, "n-2");
    EXPECT_TRUE(clipboard.has_value()) << "the canvas item went to the clipboard";

    route.send("duplicate", {}, "n-2");
    // Duplicating runs as a paste, which is why the undo step carries that name.
    EXPECT_EQ(store->history().undoActionName(), "Paste objects");
    ASSERT_EQ(model.items().size(), 2u);
    // The copy lands 20 to the right of and 20 below the original: 10, 20 becomes 30, 40.
    EXPECT_EQ(model.items()[1].x, 30);
    EXPECT_EQ(model.items()[1].y, 40);

    // Selects the original explicitly, so the delete has one known target whatever the duplicate
    // left selected.
    view.select(id, false);
    route.send("delete", {}, "n-2");
    EXPECT_EQ(store->history().undoActionName(), "Delete objects");
    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_EQ(view.selects.back(), (std::pair<std::optional<Uuid>, bool>{std::nullopt, true}))
        << "nothing is selected and the canvas takes the keys";

    auto undoBefore = store->history().undoActionName();
    route.send("delete", {}, "n-2");
    EXPECT_EQ(model.items().size(), 1u) << "with nothing selected on the canvas nothing is deleted";
    EXPECT_EQ(store->history().undoActionName(), undoBefore);
    EXPECT_TRUE(view.commands.empty()) << "none of these reaches the page";
}

TEST_F(DesignInspectorRouteTest, AFramesEditsReachThePageGuardedByTheSelectionTheyWereMadeFor) {
    auto id = addSelected(htmlItem("Frame"));
    reportSelection(id);
    auto route = routeFor(id);

    route.send("delete", {}, "n-2");
    // The expected ids name one layer while the report names two, which shows which of them ends
    // up in the guard.
    route.send("styles", {{"left", "24px"}}, "n-2", std::vector<std::string>{"n-2"});
    route.send("rootStyles", {{"color", "red"}}, std::nullopt, std::vector<std::string>{"n-2"});
    ASSERT_EQ(view.commands.size(), 3u);
    EXPECT_EQ(view.commands[0].action, "delete");
    EXPECT_EQ(view.commands[0].values, (StringMap{{"targetID", "n-2"}, {"selectionIDs", "n-1,n-2"}}));
    EXPECT_EQ(view.commands[1].values,
              (StringMap{{"left", "24px"}, {"targetID", "n-2"}, {"selectionIDs", "n-2"}}))
        << "a frame's geometry is the page's, and the expected ids win over the reported ones";
    EXPECT_EQ(view.commands[2].values, (StringMap{{"color", "red"}})) << "without a target no guard is added";
    // The item is still found although "delete" was sent, because that went to the page as a
    // command. The left of 24px likewise leaves the canvas position alone.
    EXPECT_EQ(item(id).x, 0);
    EXPECT_FALSE(store->history().canUndo());
}

TEST_F(DesignInspectorRouteTest, AnotherItemsReportGuardsNothing) {
    // The report is made for the first item, and only then is a second one added and selected, so
    // a report exists but belongs to the wrong item.
    auto other = addSelected(htmlItem("Other"));
    reportSelection(other);
    auto id = addSelected(htmlItem("Frame"));
    auto route = routeFor(id);
    EXPECT_FALSE(route.snapshot());
    route.send("hide", {}, "n-2");
    ASSERT_EQ(view.commands.size(), 1u);
    // The guard is still sent, with an empty list of ids, and the other item's "n-1,n-2" does not
    // leak into it.
    EXPECT_EQ(view.commands[0].values, (StringMap{{"targetID", "n-2"}, {"selectionIDs", ""}}));
}

} // namespace
