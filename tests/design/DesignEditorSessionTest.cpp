/*
 * Checks which changes a DesignEditorSession announces to its observers. The fixture subscribes
 * once and records each announced Field in order, so a test calls setters and then compares the
 * whole list. Setters stay silent when the value is unchanged, whereas refreshHistory announces
 * the snapshot again even when nothing differs.
 */
#include "store/DesignEditorSession.h"

#include <gtest/gtest.h>
#include <vector>

namespace morvex {
namespace {

using Field = DesignEditorSession::Field;

class DesignEditorSessionTest : public testing::Test {
  protected:
    DesignEditorSession session;
    std::vector<Field> told;
    // Declared last, so it is destroyed first, while the session and the list that the observer
    // writes to still exist.
    DesignEditorSession::Subscription subscription =
        session.observe([this](Field field) { told.push_back(field); });
};

DesignEditorSnapshot snapshotWithRevision(std::int64_t revision) {
    DesignEditorSnapshot snapshot;
    snapshot.layers = {DesignEditorLayer{.id = "n-1", .name = "Box", .tag = "div"}};
    snapshot.selectedIDs = {"n-1"};
    snapshot.tool = "move";
    snapshot.selectionRevision = revision;
    return snapshot;
}

TEST_F(DesignEditorSessionTest, EachFieldTellsItsObserversOnlyWhenItsValueChanges) {
    auto item = Uuid::random();
    session.setItemID(item);
    session.setItemID(item);
    session.setSnapshot(snapshotWithRevision(1));
    session.setSnapshot(snapshotWithRevision(1));
    session.setSnapshot(snapshotWithRevision(2));
    session.setError("Could not move this layer");
    session.setError("Could not move this layer");
    session.setError(std::nullopt);
    session.setError(std::nullopt);
    session.setHoveredItemID(item);
    session.setHoveredLayerID("n-1");
    session.setHoveredLayerID("n-1");
    session.setHoveredItemID(std::nullopt);

    // Thirteen calls give eight entries. For example, of the three snapshots set, the second
    // equals the first and only revisions 1 and 2 are announced; clearing an error that is already
    // clear adds nothing.
    EXPECT_EQ(told,
              (std::vector<Field>{Field::itemID, Field::snapshot, Field::snapshot, Field::error, Field::error,
                                  Field::hoveredItemID, Field::hoveredLayerID, Field::hoveredItemID}));
    EXPECT_EQ(session.itemID(), item);
    EXPECT_EQ(session.snapshot()->selectionRevision, 2);
    EXPECT_FALSE(session.hoveredItemID());
    EXPECT_EQ(session.hoveredLayerID(), "n-1");
}

TEST_F(DesignEditorSessionTest, AHistoryRefreshTellsSnapshotObserversEveryTime) {
    session.refreshHistory(true, false);
    EXPECT_FALSE(session.snapshot()) << "no snapshot appears from a refresh";

    session.setSnapshot(snapshotWithRevision(1));
    // Drops the entry made by setSnapshot, so the two left are from the refreshes.
    told.clear();
    session.refreshHistory(true, false);
    session.refreshHistory(true, false);
    EXPECT_TRUE(session.snapshot()->canUndo);
    EXPECT_FALSE(session.snapshot()->canRedo);
    EXPECT_EQ(told, (std::vector<Field>{Field::snapshot, Field::snapshot}));
}

} // namespace
} // namespace morvex
