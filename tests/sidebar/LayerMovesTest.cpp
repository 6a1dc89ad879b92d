/*
 * Checks how drops in the layer tree and the move up and down actions become page commands or
 * canvas moves. Each test calls a layer_moves function on the store and reads what the recording
 * canvas view noted: selections, commands, and layers carried between items. A drop within one
 * item sends a command to its page, while a layer from another item goes through the canvas.
 * Refused drops must leave those records as they were.
 */
#include "sidebar/LayerMoves.h"

#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

using layer_tree::dragPayload;
using layer_tree::Placement;

class LayerMovesTest : public StoreTest {
  protected:
    // Two separate items, so a payload can name either the item dropped on or a different one.
    LayerMovesTest() {
        frame = *model.add(htmlItem("Frame"), false);
        other = *model.add(htmlItem("Other"), false);
    }

    // Valid only once a command has been recorded, since back() on an empty vector is undefined.
    const RecordingCanvasView::Command& lastCommand() { return view.commands.back(); }

    Uuid frame;
    Uuid other;
};

TEST_F(LayerMovesTest, ALayerDroppedOnAnotherRowOfItsItemMovesThere) {
    EXPECT_TRUE(
        layer_moves::dropOnLayer(*store, {dragPayload(frame, "n-2")}, frame, "n-1", Placement::inside));
    EXPECT_EQ(view.selects.back(), (std::pair<std::optional<Uuid>, bool>{frame, true}))
        << "the item is selected first, so the command reaches its page";
    // One drop must give exactly one command; the selection is recorded apart from it.
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(lastCommand().itemID, frame);
    EXPECT_EQ(lastCommand().action, "moveLayer");
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "n-2"}, {"targetId", "n-1"}, {"placement", "inside"}}));
}

TEST_F(LayerMovesTest, DropsOnALayerRowThatCannotMoveAnythingAreRefused) {
    // Each entry is the whole payload list of one drop onto row n-1 of frame. The last one is a
    // bare layer id without the prefix and item id that dragPayload adds.
    const std::vector<std::vector<std::string>> refused = {
        {dragPayload(frame, "n-1")},                            // its own row
        {dragPayload(other, "n-2")},                            // a layer of another item
        {dragPayload(frame, "n-2"), dragPayload(frame, "n-3")}, // two layers
        {"n-2"},
    };
    for (const auto& dropped : refused)
        EXPECT_FALSE(layer_moves::dropOnLayer(*store, dropped, frame, "n-1", Placement::before))
            << dropped.front();
    // Checked after all the drops, so a single one that selected the item before being refused
    // would show up here.
    EXPECT_TRUE(view.commands.empty());
    EXPECT_TRUE(view.selects.empty());
}

TEST_F(LayerMovesTest, ALayerDroppedOnItsOwnItemRowGoesToThePageRoot) {
    // The layer id holds a colon itself, so it must come through whole and not be cut at its own
    // separator.
    EXPECT_TRUE(layer_moves::dropOnItem(*store, {dragPayload(frame, "n:2")}, frame));
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(lastCommand().action, "reparent");
    // An empty parentId is how the command names the page root.
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "n:2"}, {"parentId", ""}}));
    EXPECT_TRUE(view.layerMoves.empty());

    EXPECT_FALSE(layer_moves::dropOnItem(*store, {"html-layer:not-a-uuid:n-1"}, frame))
        << "not a layer of this item, nor a readable one of another";
    // Still the one command of the first drop; the unreadable payload added none.
    EXPECT_EQ(view.commands.size(), 1u);
}

TEST_F(LayerMovesTest, ALayerOfAnotherItemIsCarriedOverByTheCanvasWhileTheFileIsSettled) {
    EXPECT_TRUE(layer_moves::dropOnItem(*store, {dragPayload(other, "n:1")}, frame));
    // The recorded move reads: layer, the item it leaves, the item it enters.
    EXPECT_EQ(view.layerMoves, (std::vector<RecordingCanvasView::LayerMove>{{"n:1", other, frame}}));
    EXPECT_TRUE(view.commands.empty()) << "the canvas does the move, not a page command";

    view.takesLayerMoves = false;
    EXPECT_FALSE(layer_moves::dropOnItem(*store, {dragPayload(other, "n:1")}, frame)) << "the canvas refused";

    // Accepting moves again, so the next refusal can come only from the paused file sync.
    view.takesLayerMoves = true;
    model.fileSync().pause(DocumentFileSync::State::conflict);
    EXPECT_FALSE(layer_moves::dropOnItem(*store, {dragPayload(other, "n:1")}, frame));
    // The accepted move and the one the canvas refused were both recorded, which makes two. The
    // drop during the conflict was turned down before it reached the canvas.
    EXPECT_EQ(view.layerMoves.size(), 2u) << "a file in question is not touched";
    model.fileSync().stop();
}

TEST_F(LayerMovesTest, MoveUpAndDownTradePlacesWithTheNeighbour) {
    DesignEditorSnapshot page;
    // The three layers are given no parent, so they are siblings and b at position 1 has a
    // neighbour on both sides.
    page.layers.resize(3);
    page.layers[0].id = "a";
    page.layers[1].id = "b";
    page.layers[2].id = "c";
    layer_moves::moveAdjacent(*store, page, 1, frame, true, -1);
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "b"}, {"targetId", "a"}, {"placement", "before"}}));
    layer_moves::moveAdjacent(*store, page, 1, frame, true, 1);
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "b"}, {"targetId", "c"}, {"placement", "after"}}));
    // With false, layer a at position 0 counts as the item's own element, so b has nothing above
    // it to trade with and the count stays at two.
    layer_moves::moveAdjacent(*store, page, 1, frame, false, -1);
    EXPECT_EQ(view.commands.size(), 2u) << "a loose item's own element is not a place to move to";
}

} // namespace
} // namespace morvex::test
