// Opening a workspace canvas: the tab is told the canvas is being prepared
// from the moment its session starts until the replica is built and the
// first cycle has merged the workspace's state, or until either fails.

#include "tests/workspace/controller/ControllerFixture.h"
#include "workspace/replica/WorkspaceReplicaCore.h"

#include <chrono>
#include <thread>

namespace morvex {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Controller = WorkspaceDocumentController;

class OpeningProgressTest : public ControllerTest {
  protected:
    // Counts every time the controller says it started preparing.
    void watchPreparing() {
        subscription = controller->observe([this](Controller::Published field) {
            if (field == Controller::Published::preparing && controller->preparing()) ++preparingStarts;
        });
    }

    // Waits, without running anything, until the replica's thread has handed
    // its result to the queue; the result stays there until the queue runs.
    [[nodiscard]] bool waitForReplicaAnswer(int postsBefore) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (queue.foreignPosts() == postsBefore)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    }

    Controller::Subscription subscription;
    int preparingStarts = 0;
};

TEST_F(OpeningProgressTest, PreparingLastsFromTheReplicaBuildToTheEndOfTheFirstMerge) {
    openWorkspaceCanvas();
    makeController();
    watchPreparing();
    int posts = queue.foreignPosts();
    // The controller checks its session; the replica's answer is held back.
    queue.advance(0ms, false);
    EXPECT_TRUE(controller->preparing());
    EXPECT_FALSE(controller->busy());
    ASSERT_TRUE(waitForReplicaAnswer(posts));
    EXPECT_TRUE(controller->preparing());

    // The replica arrives and the live connection starts, but the canvas is
    // not in step until the first cycle has merged the server's state.
    server.holdGets = true;
    ASSERT_TRUE(queue.runUntil([&] { return !sockets.empty(); }));
    EXPECT_TRUE(controller->preparing());
    queue.advance(Controller::kSyncDelay);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));
    EXPECT_TRUE(controller->preparing());
    EXPECT_TRUE(controller->busy());

    standIn.releaseHeld(standIn.heldPaths().front(), server.reply(server.documents.at(kDocument.toString())));
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
    EXPECT_FALSE(controller->preparing());
    EXPECT_EQ(controller->error(), std::nullopt);
    EXPECT_EQ(itemTitles(), std::vector<std::string>{"Hero"});

    // Later cycles of the same session are syncs, not openings.
    model.add(story("A"), false);
    syncNow();
    EXPECT_FALSE(controller->preparing());
    EXPECT_EQ(preparingStarts, 1);
}

TEST_F(OpeningProgressTest, AReplicaThatCannotBeBuiltEndsPreparingWithItsOwnMessage) {
    const std::string unreadable = "this is not a collaboration state";
    auto expected = WorkspaceReplicaCore::create(unreadable);
    ASSERT_FALSE(expected);
    MorvexDocument document;
    document.id = kDocument;
    document.pages = {CanvasPage::initial()};
    model.applyWorkspaceDocument(document, WorkspaceReference{kDocument, profile.origin, 1, unreadable},
                                 false);
    makeController();
    queue.advance(0ms, false);
    ASSERT_TRUE(controller->preparing());

    ASSERT_TRUE(queue.runUntil([&] { return !controller->preparing(); }));
    EXPECT_EQ(controller->error(), expected.error().message);
    EXPECT_EQ(controller->activeKey(), std::nullopt);
    EXPECT_TRUE(sockets.empty());
}

TEST_F(OpeningProgressTest, AFirstCycleThatFailsEndsPreparingWithTheServersMessage) {
    openWorkspaceCanvas();
    server.documents.clear();
    makeController();
    ASSERT_TRUE(queue.runUntil([&] { return !sockets.empty(); }));
    ASSERT_TRUE(controller->preparing());

    queue.advance(Controller::kSyncDelay);
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
    EXPECT_FALSE(controller->preparing());
    EXPECT_EQ(controller->error(), "No such canvas.");
}

TEST_F(OpeningProgressTest, ASessionEndedWhileTheReplicaIsBuiltIsNoLongerPreparing) {
    openWorkspaceCanvas();
    makeController();
    queue.advance(0ms, false);
    ASSERT_TRUE(controller->preparing());

    hub.forget(profile);
    queue.advance(0ms, false);
    EXPECT_FALSE(controller->preparing());
    EXPECT_EQ(controller->error(), std::string(Controller::kDisconnectedMessage));

    // The replica that arrives late belongs to no session and changes nothing.
    ASSERT_TRUE(settleReplicaThreads());
    EXPECT_FALSE(controller->preparing());
    EXPECT_TRUE(sockets.empty());
}

} // namespace
} // namespace morvex
