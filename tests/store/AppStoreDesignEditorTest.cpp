/*
 * Drives a tab's design editor session through the hooks its canvas view raises. A test calls a
 * hook as a page would, then reads the outcome through session() and the order of field
 * notifications through told. The tests settle which item's reports count, when observers hear of
 * a change, and which parts of a snapshot come from the tab rather than from the page.
 */
#include "tests/store/StoreFixture.h"

#include <string>
#include <vector>

using namespace morvex;
using namespace morvex::test;

namespace {

using Field = DesignEditorSession::Field;

// A tab whose session is watched field by field, as the panels watch it.
class AppStoreDesignEditorTest : public StoreTest {
  protected:
    const DesignEditorSession& session() const { return store->designEditorSession(); }

    // Stands before watching because the observer pushes into it: members are built in this order
    // and destroyed in reverse, so the subscription ends while the list still exists.
    std::vector<Field> told;
    DesignEditorSession::Subscription watching =
        store->designEditorSession().observe([this](Field field) { told.push_back(field); });

    // Claims both undo and redo, which a fresh tab can offer neither of, so a test can tell the
    // page's word from the tab's own history. Two calls with one revision build equal snapshots.
    static DesignEditorSnapshot reported(std::int64_t revision) {
        DesignEditorSnapshot snapshot;
        snapshot.layers = {DesignEditorLayer{.id = "n-1", .name = "Box", .tag = "div"}};
        snapshot.selectedIDs = {"n-1"};
        snapshot.tool = "move";
        snapshot.canUndo = true;
        snapshot.canRedo = true;
        snapshot.selectionRevision = revision;
        return snapshot;
    }
};

TEST_F(AppStoreDesignEditorTest, AnUnselectedItemsSnapshotLeavesTheSessionAsItWas) {
    auto selected = addSelected(htmlItem("Selected"));
    auto other = *model.add(htmlItem("Other"), false);
    view.hooks.onDesignEditorSnapshot(other, reported(1));
    EXPECT_FALSE(session().itemID()) << "even while the session holds no item";
    EXPECT_TRUE(told.empty());

    view.hooks.onDesignEditorSnapshot(selected, reported(1));
    // The later revision comes from the item that is not selected, so the session must still hold
    // revision 1.
    view.hooks.onDesignEditorSnapshot(other, reported(2));
    EXPECT_EQ(session().itemID(), selected);
    EXPECT_EQ(session().snapshot()->selectionRevision, 1);
}

TEST_F(AppStoreDesignEditorTest, ARepeatedSnapshotTellsNobodyAndANewRevisionTellsAgain) {
    auto id = addSelected(htmlItem("H"));
    int published = 0;
    auto subscription = store->observe([&](AppStore::Published property) {
        if (property == AppStore::Published::designEditorSession) ++published;
    });
    view.hooks.onDesignEditorSnapshot(id, reported(1));
    EXPECT_EQ(told, (std::vector<Field>{Field::itemID, Field::snapshot}));
    // One notification for each field that changed: the item and its snapshot.
    EXPECT_EQ(published, 2);

    told.clear();
    view.hooks.onDesignEditorSnapshot(id, reported(1));
    EXPECT_TRUE(told.empty());

    view.hooks.onDesignEditorSnapshot(id, reported(2));
    // The item is the same as before, so only the snapshot is told.
    EXPECT_EQ(told, std::vector<Field>{Field::snapshot});
}

TEST_F(AppStoreDesignEditorTest, TheSessionHoldsTheTabsUndoStateNotThePages) {
    auto id = addSelected(htmlItem("H"));
    view.hooks.onDesignEditorSnapshot(id, reported(1));
    EXPECT_FALSE(session().snapshot()->canUndo) << "the tab's history is empty";
    EXPECT_FALSE(session().snapshot()->canRedo);

    // No page report follows this edit, so the held snapshot itself has to be brought up to date.
    store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 3}); });
    EXPECT_TRUE(session().snapshot()->canUndo);

    // The Move step is still in the history; only the pause turns undo off.
    model.fileSync().pause(DocumentFileSync::State::conflict);
    view.hooks.onDesignEditorSnapshot(id, reported(2));
    EXPECT_FALSE(session().snapshot()->canUndo) << "a paused file takes no undo";
}

TEST_F(AppStoreDesignEditorTest, EveryHistoryMoveTellsSnapshotObservers) {
    auto id = addSelected(htmlItem("H"));
    store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 3}); });
    EXPECT_EQ(told, std::vector<Field>{Field::snapshot}) << "told even with no snapshot held";

    view.hooks.onDesignEditorSnapshot(id, reported(1));
    told.clear();
    store->undo();
    // Guards the next comparison, which an empty list would pass. That one allows any number of
    // notifications as long as each is for the snapshot.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told, std::vector<Field>(told.size(), Field::snapshot));
    EXPECT_FALSE(session().snapshot()->canUndo);
    EXPECT_TRUE(session().snapshot()->canRedo);
}

TEST_F(AppStoreDesignEditorTest, ErrorsCountOnlyForTheSelectedItemUntilItsNextSnapshot) {
    auto selected = addSelected(htmlItem("Selected"));
    auto other = *model.add(htmlItem("Other"), false);
    view.hooks.onDesignEditorError(other, "Not this one");
    EXPECT_FALSE(session().error());

    view.hooks.onDesignEditorError(selected, "Use an imported asset or an HTTPS image URL");
    EXPECT_EQ(session().error(), "Use an imported asset or an HTTPS image URL");

    // The message was still held until here; a good snapshot of the same item clears it.
    view.hooks.onDesignEditorSnapshot(selected, reported(1));
    EXPECT_FALSE(session().error());
}

TEST_F(AppStoreDesignEditorTest, PageHoverSetsBothFieldsWhateverIsSelected) {
    auto hovered = *model.add(htmlItem("Hovered"), false);
    view.hooks.onLayerHover(hovered, "n-4");
    EXPECT_EQ(session().hoveredItemID(), hovered);
    EXPECT_EQ(session().hoveredLayerID(), "n-4");

    // Leaving a layer clears the layer alone, so the item stays the hovered one.
    view.hooks.onLayerHover(hovered, std::nullopt);
    EXPECT_EQ(session().hoveredItemID(), hovered);
    EXPECT_FALSE(session().hoveredLayerID());
}

TEST_F(AppStoreDesignEditorTest, AFinishedLayerTransferDropsTheSnapshotButKeepsItsItem) {
    auto id = addSelected(htmlItem("H"));
    view.hooks.onDesignEditorSnapshot(id, reported(1));
    view.hooks.onLayerTransferComplete();
    EXPECT_FALSE(session().snapshot());
    EXPECT_EQ(session().itemID(), id);
}

} // namespace
