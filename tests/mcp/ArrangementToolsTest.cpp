/*
 * Exercises the tools that change frames, lay out a page, fit the view and delete items, each
 * called by name as an agent would. A test places items through the fixture, calls a tool, then
 * compares both the answer and the model, since a correct reply alone would not prove the change.
 * The undo history is the third thing watched: frame updates and deletions leave a step, while a
 * layout does not. Tools work on the current page only, so several tests add a second page and
 * switch back.
 */
#include "tests/mcp/CanvasToolsFixture.h"

namespace morvex {
namespace {

using test::htmlItem;
using test::storyItem;

class ArrangementToolsTest : public test::CanvasToolsTest {
  protected:
    // The history belongs to the document's store. Items added through the fixture leave no step
    // in it, so the counts below begin at zero.
    const UndoManager& history() { return document->store().history(); }
};

TEST_F(ArrangementToolsTest, UpdateFrameMovesResizesAndRenamesInOneUndoStep) {
    auto id = add(htmlItem("Hero", 10, 20, 300, 200));
    // 32768 is the largest width accepted, and a position may be negative or fractional.
    auto moved = answer("canvas_update_frame", {{"itemId", id.toString()},
                                                {"x", -5000},
                                                {"y", 40.5},
                                                {"width", 32768},
                                                {"height", 640},
                                                {"title", "Hero wide"}});
    EXPECT_EQ(moved, (nlohmann::json{{"itemId", id.toString()},
                                     {"title", "Hero wide"},
                                     {"x", -5000},
                                     {"y", 40.5},
                                     {"width", 32768},
                                     {"height", 640},
                                     {"canUndo", true}}));
    // Five values changed in one call, yet there is one step, so a single undo restores them all.
    EXPECT_EQ(history().undoCount(), 1u);
    EXPECT_EQ(history().undoActionName(), "Update frame");
    EXPECT_TRUE(model.isDirty());

    EXPECT_EQ(answer("canvas_history", {{"action", "undo"}}),
              (nlohmann::json{{"canUndo", false}, {"canRedo", true}}));
    EXPECT_EQ(item(id)->title, "Hero");
    EXPECT_EQ(item(id)->width, 300);
    EXPECT_EQ(answer("canvas_history", {{"action", "redo"}}),
              (nlohmann::json{{"canUndo", true}, {"canRedo", false}}));
    EXPECT_EQ(item(id)->x, -5000);
    EXPECT_EQ(item(id)->title, "Hero wide");
}

// One bad value refuses the whole call, including the values that were fine. The message names the
// key that failed.
TEST_F(ArrangementToolsTest, UpdateFrameRefusesTheFirstUnusableValueAndChangesNothing) {
    auto id = add(htmlItem("Card", 1, 2, 300, 200));
    struct Case {
        std::string name;
        nlohmann::json values;
        // The key the message should begin with; the rest of the text is the same in each case.
        std::string key;
    };
    // A null width is refused, not treated as left out. In the case with two bad values, x is
    // reported although width sorts before it in the JSON object, so the tool follows its own
    // order of checking. The title in that call must not be applied either.
    const Case cases[] = {
        {"width below one", {{"width", 0.5}}, "width"},
        {"zero width", {{"width", 0}}, "width"},
        {"width past the limit", {{"width", 32768.5}}, "width"},
        {"height past the limit", {{"height", 1e9}}, "height"},
        {"number as text", {{"width", "300"}}, "width"},
        {"null", {{"width", nullptr}}, "width"},
        {"array", {{"y", nlohmann::json::array()}}, "y"},
        {"x named before width", {{"width", 0}, {"x", "left"}, {"title", "Renamed"}}, "x"},
        {"negative height", {{"height", -1}}, "height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto arguments = c.values;
        arguments["itemId"] = id.toString();
        EXPECT_EQ(failure("canvas_update_frame", arguments),
                  c.key + " must be finite; width and height must be between 1 and 32768 canvas points.");
        auto unchanged = item(id);
        EXPECT_EQ(unchanged->title, "Card");
        EXPECT_EQ((std::array{unchanged->x, unchanged->y, unchanged->width, unchanged->height}),
                  (std::array{1.0, 2.0, 300.0, 200.0}));
        // Checked in every round, so a refusal may not leave even an empty step behind.
        EXPECT_FALSE(history().canUndo());
    }
    // Booleans read as numbers, so true is a width of 1.
    EXPECT_EQ(answer("canvas_update_frame", {{"itemId", id.toString()}, {"width", true}})["width"], 1);
}

TEST_F(ArrangementToolsTest, UpdateFrameFindsOnlyItemsOfTheCurrentPage) {
    auto id = add(htmlItem("Here"));
    model.addPage();
    auto elsewhere = add(htmlItem("Elsewhere"));
    model.selectPage(CanvasPage::firstID);

    struct Case {
        std::string name;
        // Null here means that the argument is left out of the call.
        nlohmann::json itemId;
        std::string message;
    };
    // Two messages are told apart: an absent, empty or non-text id is missing, while text that
    // matches no item of the current page is unknown. Malformed text falls in the second group.
    const Case cases[] = {
        {"missing", nullptr, "Missing itemId"},
        {"empty", "", "Missing itemId"},
        {"a number", 7, "Missing itemId"},
        {"not an id", "hero", "Unknown itemId"},
        {"unknown id", Uuid::random().toString(), "Unknown itemId"},
        {"item of another page", elsewhere.toString(), "Unknown itemId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json arguments{{"x", 5}};
        if (!c.itemId.is_null()) arguments["itemId"] = c.itemId;
        // Updating and deleting share these rules, so both tools must give the same message for
        // each case.
        for (auto tool : {"canvas_update_frame", "canvas_delete_item"})
            EXPECT_EQ(failure(tool, arguments), c.message) << tool;
    }
    // The page still has its one item, so no refused delete removed anything.
    EXPECT_EQ(model.items().size(), 1u);

    // Letter case in an id doesn't matter on input, and the answer gives the id back in its usual
    // form.
    auto found = answer("canvas_update_frame", {{"itemId", lowercased(id.toString())}, {"x", 5}});
    EXPECT_EQ(found["itemId"], id.toString());
    EXPECT_EQ(item(id)->x, 5);
}

TEST_F(ArrangementToolsTest, UpdateFrameWithoutGeometryKeepsFrameAndStorySizing) {
    // Adding with true leaves the story waiting for its rendered size. The assertion makes sure of
    // that start, since the later checks on the pending set mean nothing without it.
    auto id = model.add(storyItem("Button", 10, 10, 200, 100), true);
    ASSERT_TRUE(id && model.pendingStorySizes().contains(*id));

    // An empty title is a value like any other and is stored. Only the title changes, so the frame
    // keeps its 200 width and still waits for its size.
    auto renamed = answer("canvas_update_frame", {{"itemId", id->toString()}, {"title", ""}});
    EXPECT_EQ(renamed["title"], "");
    EXPECT_EQ(renamed["width"], 200);
    EXPECT_TRUE(model.pendingStorySizes().contains(*id));
    EXPECT_EQ(history().undoCount(), 1u);

    answer("canvas_update_frame", {{"itemId", id->toString()}, {"x", 30}});
    EXPECT_TRUE(model.pendingStorySizes().contains(*id)) << "a move keeps the awaited size";
    answer("canvas_update_frame", {{"itemId", id->toString()}, {"height", 90}});
    EXPECT_FALSE(model.pendingStorySizes().contains(*id)) << "a size set by hand wins";
}

// An update without effect must not look like an edit. The title given as a number is ignored
// instead of refused, which leaves the call with nothing to change.
TEST_F(ArrangementToolsTest, UpdateFrameThatChangesNothingLeavesNoStepAndNoDirtyDocument) {
    auto id = add(htmlItem("Still", 5, 5, 100, 100));
    // Adding the item made the document dirty. Saving clears that, so a dirty mark found after the
    // call could come only from the call.
    ASSERT_TRUE(model.save(test::temporaryFile("still.morvex")));
    ASSERT_FALSE(model.isDirty());

    auto same = answer("canvas_update_frame", {{"itemId", id.toString()}, {"title", 5}});
    EXPECT_EQ(same["title"], "Still");
    EXPECT_EQ(same["canUndo"], false);
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(model.isDirty());
}

TEST_F(ArrangementToolsTest, LayoutArrangesThePageWithoutAnUndoStep) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
        // Origins of the five items, in page order.
        std::vector<std::pair<double, double>> origins;
    };
    // Items of 100 x 50 except the second, 200 x 80.
    const Case cases[] = {
        {"default row", nlohmann::json::object(), {{80, 80}, {228, 80}, {476, 80}, {624, 80}, {772, 80}}},
        {"unknown direction is a row",
         {{"direction", "diagonal"}, {"gap", 10}},
         {{80, 80}, {190, 80}, {400, 80}, {510, 80}, {620, 80}}},
        {"direction compared exactly",
         {{"direction", "Vertical"}, {"gap", 0}},
         {{80, 80}, {180, 80}, {380, 80}, {480, 80}, {580, 80}}},
        {"vertical",
         {{"direction", "vertical"}, {"gap", 20}},
         {{80, 80}, {80, 150}, {80, 250}, {80, 320}, {80, 390}}},
        {"grid of five takes three columns",
         {{"direction", "grid"}, {"gap", 0}},
         {{80, 80}, {280, 80}, {480, 80}, {80, 160}, {280, 160}}},
        {"two columns written as 2.0",
         {{"direction", "grid"}, {"gap", 0}, {"columns", 2.0}},
         {{80, 80}, {280, 80}, {80, 160}, {280, 160}, {80, 240}}},
        {"zero columns make one",
         {{"direction", "grid"}, {"gap", 0}, {"columns", 0}},
         {{80, 80}, {80, 160}, {80, 240}, {80, 320}, {80, 400}}},
        {"fractional columns count as absent",
         {{"direction", "grid"}, {"gap", 0}, {"columns", 2.5}},
         {{80, 80}, {280, 80}, {480, 80}, {80, 160}, {280, 160}}},
        {"gap as text falls back to 48",
         {{"direction", "vertical"}, {"gap", "10"}},
         {{80, 80}, {80, 178}, {80, 306}, {80, 404}, {80, 502}}},
        {"negative gap overlaps", {{"gap", -50}}, {{80, 80}, {130, 80}, {280, 80}, {330, 80}, {380, 80}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty board, so the items of the previous case neither shift
        // the layout nor add to the count.
        model.replace("Board");
        std::vector<Uuid> ids;
        // All items begin at 999, 999, which is no expected origin, so one the layout skipped
        // would show up.
        for (int k = 0; k < 5; ++k)
            ids.push_back(k == 1 ? add(htmlItem("wide", 999, 999, 200, 80))
                                 : add(htmlItem("item", 999, 999, 100, 50)));
        EXPECT_EQ(text("canvas_layout", c.arguments), "Laid out 5 items.");
        for (std::size_t k = 0; k < ids.size(); ++k) {
            EXPECT_EQ(item(ids[k])->x, c.origins[k].first) << "item " << k;
            EXPECT_EQ(item(ids[k])->y, c.origins[k].second) << "item " << k;
        }
        EXPECT_FALSE(history().canUndo());
    }
}

TEST_F(ArrangementToolsTest, LayoutAndFitAllOnAnEmptyPage) {
    EXPECT_EQ(text("canvas_layout", {{"direction", "grid"}}), "Laid out 0 items.");
    EXPECT_EQ(text("canvas_fit_all"), "Viewport fitted to all items.");
    // Counts requests to fit the view. The value of 1 comes from canvas_fit_all alone, so the
    // layout before it did not ask for one.
    EXPECT_EQ(document->fitAllCount, 1);
    EXPECT_FALSE(model.isDirty());
}

TEST_F(ArrangementToolsTest, LayoutLeavesOtherPagesAlone) {
    auto here = add(htmlItem("here", 500, 500));
    model.addPage();
    auto there = add(htmlItem("there", 500, 500));
    model.selectPage(CanvasPage::firstID);
    // The wording is fixed and keeps the plural for a single item.
    EXPECT_EQ(text("canvas_layout"), "Laid out 1 items.");
    EXPECT_EQ(item(here)->x, 80);
    // The other page's item is sought in the list for the whole document, as items() holds the
    // current page only. The result is compared with the end of a second allItems() call, so both
    // calls must refer to the same storage, unchanged in between.
    auto stays =
        std::ranges::find_if(model.allItems(), [&](const CanvasNode& node) { return node.id == there; });
    ASSERT_NE(stays, model.allItems().end());
    EXPECT_EQ(stays->x, 500);
}

TEST_F(ArrangementToolsTest, DeleteItemTakesCommentsAlongAndUndoPutsBothBack) {
    struct Case {
        std::string name;
        CanvasNode item;
        // The name of the undo step depends on the kind of item: an HTML frame counts as a design
        // page, while stories and web pages are frames.
        std::string undoName;
    };
    const Case cases[] = {
        {"story", storyItem("Story"), "Remove Frame"},
        {"web page", test::webItem("Web"), "Remove Frame"},
        {"HTML frame", htmlItem("Frame"), "Delete Design Page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.replace("Board");
        // Neighbours on both sides make the position matter. If undo put the item back at the end,
        // the order check at the bottom would fail.
        auto before = add(htmlItem("before"));
        auto id = add(c.item);
        auto after = add(htmlItem("after"));
        // One comment sits on the item to be deleted and one on a neighbour, which tells removing
        // the item's comments from removing all of them.
        ASSERT_TRUE(model.addComment(id, {5, 5}, "Tighten this"));
        ASSERT_TRUE(model.addComment(after, {5, 5}, "Keep me"));
        // Selected first, because deleting must also clear a selection that would otherwise point
        // at an item that is gone.
        document->view.select(id, false);
        ASSERT_EQ(document->store().selectedItemID(), id);

        EXPECT_EQ(answer("canvas_delete_item", {{"itemId", id.toString()}}),
                  (nlohmann::json{{"deletedItemId", id.toString()}, {"canUndo", true}}));
        EXPECT_FALSE(item(id));
        ASSERT_EQ(model.comments().size(), 1u);
        EXPECT_EQ(model.comments()[0].text, "Keep me");
        EXPECT_FALSE(document->store().selectedItemID());
        EXPECT_EQ(history().undoActionName(), c.undoName);

        // A single undo must return both the item, in its old place, and its comment.
        text("canvas_history", {{"action", "undo"}});
        auto page = model.items();
        ASSERT_EQ(page.size(), 3u);
        EXPECT_EQ((std::array{page[0].id, page[1].id, page[2].id}), (std::array{before, id, after}));
        EXPECT_EQ(model.comments().size(), 2u);
    }
}

} // namespace
} // namespace morvex
