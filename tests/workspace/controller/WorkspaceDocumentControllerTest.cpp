/*
 * Checks how the controller turns connections into a list of people and how a tab behaves without
 * a session, during one and after one ends. The first tests call static functions on plain values.
 * The ControllerTest ones drive a real controller through its fixture: an edit, a socket message
 * or a forgotten workspace goes in, the queue is run by hand, and the controller, fake canvas,
 * socket and recorded requests are then compared. Since work waits on that queue, a check that
 * nothing was sent means something only after the queue has run and its clock has moved.
 */
#include "tests/workspace/controller/ControllerFixture.h"

namespace morvex {
namespace {

using namespace test;
using Controller = WorkspaceDocumentController;

// The fourth field stays empty in all peers built here. Leaving out the last two arguments gives a
// peer that reported neither a project state nor a branch, which people() labels "Branch not
// reported".
Controller::Peer peer(std::string connection, std::string name, const Uuid& userID,
                      std::optional<bool> projectConnected = std::nullopt,
                      std::optional<std::string> branch = std::nullopt) {
    return Controller::Peer{std::move(connection), std::move(name),  userID,
                            std::nullopt,          projectConnected, std::move(branch)};
}

// A connection's label is chosen in order: a project state of false gives "No project connected"
// even when a branch is named, otherwise a non-empty branch is used, otherwise "Branch not
// reported". Equal labels of one person collapse, so three connections on main yield one label. An
// unknown project state does not hide the branch, as c2 in that case shows.
TEST(WorkspacePeopleTest, GroupsConnectionsIntoPeopleWithSortedLabels) {
    struct Case {
        std::string name;
        std::vector<Controller::Peer> peers;
        std::vector<Controller::Person> expected;
    };
    const std::vector<Case> cases = {
        {"no peers", {}, {}},
        {"one person on a branch and without a project",
         {peer("c1", "Ann", kAnn, true, "main"), peer("c2", "Ann", kAnn, false, "main")},
         {{kAnn, "Ann", {"No project connected", "main"}}}},
        {"unreported branches",
         {peer("c1", "Ann", kAnn, std::nullopt, ""), peer("c2", "Bob", kBob, false, "dev")},
         {{kAnn, "Ann", {"Branch not reported"}}, {kBob, "Bob", {"No project connected"}}}},
        {"one label for three connections on one branch",
         {peer("c1", "Ann", kAnn, true, "main"), peer("c2", "Ann", kAnn, std::nullopt, "main"),
          peer("c3", "Ann", kAnn, true, "main")},
         {{kAnn, "Ann", {"main"}}}},
        {"numbers in names compare by value",
         {peer("c1", "Anna 10", kAnn), peer("c2", "Anna 2", kBob)},
         {{kBob, "Anna 2", {"Branch not reported"}}, {kAnn, "Anna 10", {"Branch not reported"}}}},
        {"equal names by the identifier's text",
         {peer("c1", "Sam", kBob), peer("c2", "Sam", kAnn)},
         {{kAnn, "Sam", {"Branch not reported"}}, {kBob, "Sam", {"Branch not reported"}}}},
        {"the name of the person's first connection",
         {peer("c1", "Ann (laptop)", kAnn), peer("c2", "Ann (desk)", kAnn)},
         {{kAnn, "Ann (laptop)", {"Branch not reported"}}}},
    };
    // Peers and expected people are both lists, so the comparison also fixes the order: "Anna 2"
    // comes before "Anna 10" although its connection is listed second.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Controller::people(test.peers), test.expected);
    }
}

// Matching is exact about case: "Save" yields no panel, so the text form of the save panel must
// differ from it.
TEST(WorkspacePeopleTest, PanelTextsRoundTrip) {
    EXPECT_EQ(Controller::panelFromText(Controller::panelText(Controller::Panel::save)),
              Controller::Panel::save);
    EXPECT_EQ(Controller::panelFromText(Controller::panelText(Controller::Panel::open)),
              Controller::Panel::open);
    EXPECT_EQ(Controller::panelFromText("Save"), std::nullopt);
}

TEST_F(ControllerTest, ACanvasOutsideAnyWorkspaceStaysIdle) {
    model.add(story("Loose"), false);
    makeController();
    int presenceChanges = 0;
    controller->onPresenceChange = [&] { ++presenceChanges; };
    // Read after the controller exists, so canvas updates made while building it do not count
    // against the changes below.
    int cursorUpdates = canvas->cursorUpdates;
    // The tab tells the controller of every change of its document.
    for (int change = 0; change < 3; ++change)
        controller->changed();
    // Runs what is queued now and then whatever is due within a second. Without both steps the
    // checks below could pass merely because delayed work had not had its turn.
    queue.runPending();
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(presenceChanges, 0) << "with nobody on the canvas there is nothing to redraw";
    EXPECT_EQ(canvas->cursorUpdates, cursorUpdates);
    EXPECT_EQ(controller->activeKey(), std::nullopt);
    EXPECT_EQ(controller->error(), std::nullopt);
    EXPECT_TRUE(sockets.empty());
    EXPECT_TRUE(standIn.requests().empty());
}

// Forgetting the profile in the hub reaches the controller through the queue. It then drops its
// key, closes the socket with the going-away code, reports one presence change and keeps the
// disconnected message as its error.
TEST_F(ControllerTest, ForgettingTheWorkspaceEndsTheSessionWithItsMessage) {
    startSession();
    ASSERT_TRUE(controller->connected());
    int presenceChanges = 0;
    controller->onPresenceChange = [&] { ++presenceChanges; };
    // Drops the requests made while starting the session, so the empty list at the end covers both
    // the forgetting and the later edit.
    standIn.clearRequests();

    hub.forget(profile);
    queue.runPending();

    EXPECT_EQ(controller->error(), std::string(Controller::kDisconnectedMessage));
    EXPECT_EQ(controller->activeKey(), std::nullopt);
    EXPECT_FALSE(controller->connected());
    EXPECT_EQ(sockets.back()->closeCode, WorkspaceLiveSocket::closeGoingAway);
    EXPECT_EQ(presenceChanges, 1);

    // Later edits send nothing and keep saying so.
    model.add(story("Offline"), false);
    queue.advance(std::chrono::seconds(1));
    queue.runPending();
    EXPECT_TRUE(standIn.requests().empty());
    EXPECT_EQ(controller->error(), std::string(Controller::kDisconnectedMessage));
}

// A repeated disconnect leaves the already empty canvas untouched but still calls
// onPresenceChange, so two calls give a count of 2.
TEST_F(ControllerTest, DisconnectClearsCollaboratorsOnceAndAlwaysTellsTheOwner) {
    startSession();
    // The extra pair of braces makes "members" an array holding one object, while "member" in the
    // activity below is the object itself. The presence list has to arrive first, because activity
    // from an unlisted connection is ignored.
    nlohmann::json presence = {
        {"type", "presence"},
        {"members", {{{"connection", "c-ann"}, {"name", "Ann"}, {"id", kAnn.toString()}}}}};
    controller->received(presence);
    nlohmann::json activity = {
        {"type", "activity"},
        {"member", {{"connection", "c-ann"}, {"name", "Ann"}, {"id", kAnn.toString()}}},
        {"pageID", CanvasPage::firstID.toString()},
        {"selection", nlohmann::json::array()},
        {"point", {{"x", 10}, {"y", 20}}}};
    controller->received(activity);
    // Proves there is a cursor to remove; otherwise the empty canvas after disconnecting would
    // show nothing.
    ASSERT_EQ(canvas->cursors.size(), 1u);
    int presenceChanges = 0;
    controller->onPresenceChange = [&] { ++presenceChanges; };

    controller->disconnect();
    int updatesAfterFirst = canvas->cursorUpdates;
    EXPECT_TRUE(canvas->cursors.empty());
    EXPECT_TRUE(controller->peers().empty());
    EXPECT_TRUE(controller->locatableUserIDs().empty());
    EXPECT_EQ(controller->activeKey(), std::nullopt);

    controller->disconnect();
    EXPECT_EQ(canvas->cursorUpdates, updatesAfterFirst);
    EXPECT_EQ(presenceChanges, 2);
}

TEST_F(ControllerTest, ChangesAreIgnoredOnceTheTabStopped) {
    startSession();
    controller->setStopped();
    controller->disconnect();
    // Taken after stopping and disconnecting, so the comparison covers just the three late events:
    // a local edit, a server message and a forgotten workspace.
    auto generation = controller->localGeneration();
    standIn.clearRequests();

    model.add(story("Late"), false);
    controller->received({{"type", "ready"}, {"revision", 4}});
    hub.forget(profile);
    queue.advance(std::chrono::seconds(1));
    queue.runPending();

    EXPECT_EQ(controller->localGeneration(), generation);
    EXPECT_EQ(controller->activeKey(), std::nullopt);
    EXPECT_TRUE(standIn.requests().empty());
}

TEST_F(ControllerTest, BlockedAndAllowedGesturesSetAndClearTheNotice) {
    startSession();
    canvas->onWorkspaceInteractionBlocked("Ann");
    EXPECT_EQ(controller->interactionNotice(), "Ann is editing this artboard.");

    // The new gesture is on a random item that nobody blocked. Starting it is enough to clear the
    // earlier notice once the canvas reports the change.
    canvas->interaction = WorkspaceInteraction{Uuid::random(), WorkspaceInteractionKind::move, std::nullopt};
    canvas->onWorkspacePresenceChange();
    EXPECT_EQ(controller->interactionNotice(), std::nullopt);
}

TEST_F(ControllerTest, RetryClearsMessagesAndFetchesTheWholeDocument) {
    startSession();
    // Makes a single PUT fail, so the retry's own PUT gets through.
    server.failPuts = 1;
    model.add(story("Draft"), false);
    syncNow();
    ASSERT_EQ(controller->error(), "The workspace is resting.");
    standIn.clearRequests();

    controller->retry();
    // Checked before the queue runs again: retry() clears the message itself and does not wait for
    // the request to succeed.
    EXPECT_EQ(controller->error(), std::nullopt);
    // Idleness alone could hold before the retry has started, so the wait also asks for a recorded
    // request.
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy() && !standIn.requests().empty(); }));
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));

    // The unsaved draft goes out in one PUT with no separate GET, and its answer leaves the canvas
    // clean.
    EXPECT_EQ(standIn.lines(), std::vector<std::string>{"PUT /documents/" + kDocument.toString()});
    EXPECT_EQ(controller->error(), std::nullopt);
    EXPECT_FALSE(model.isDirty());
}

} // namespace
} // namespace morvex
