#include "tests/workspace/controller/ControllerFixture.h"

#include <algorithm>

namespace morvex {
namespace {

using namespace test;
using Controller = WorkspaceDocumentController;
using namespace std::chrono_literals;

// Gives the smallest entry that becomes a peer; a presence entry without a valid ID is skipped.
nlohmann::json member(const std::string& connection, const std::string& name, const Uuid& id) {
    return {{"connection", connection}, {"name", name}, {"id", id.toString()}};
}

nlohmann::json presence(nlohmann::json members) {
    return {{"type", "presence"}, {"members", std::move(members)}};
}

// Defaults to a valid activity on the first page with nothing selected. Keys in `fields` replace
// the defaults, so passing a text as the selection turns it into a malformed message. The member
// is named "Someone" on purpose of no listed name, which shows that names on the canvas come from
// the presence list.
nlohmann::json activity(const std::string& connection, const Uuid& id,
                        nlohmann::json fields = nlohmann::json::object()) {
    nlohmann::json message = {{"type", "activity"},
                              {"member", member(connection, "Someone", id)},
                              {"pageID", CanvasPage::firstID.toString()},
                              {"selection", nlohmann::json::array()}};
    message.update(fields);
    return message;
}

// A peer's ID is its connection, not its user, so one person on two connections gives two entries.
std::vector<std::string> peerIDs(const std::vector<Controller::Peer>& peers) {
    std::vector<std::string> ids;
    for (const auto& peer : peers)
        ids.push_back(peer.id);
    return ids;
}

// A message is dropped whole when a needed field is missing or has the wrong type. A members list
// of bare numbers leaves the former people in place, unlike an empty list, which is valid and
// removes them.
TEST_F(ControllerTest, MalformedMessagesChangeNothing) {
    startSession();
    // Lists Ann first, so that the loop can notice a bad message that wrongly empties the list.
    controller->received(presence({member("c-ann", "Ann", kAnn)}));
    auto generation = controller->localGeneration();
    const std::vector<nlohmann::json> messages = {
        nlohmann::json::object(),
        {{"type", 7}},
        {{"type", "changed"}, {"update", "x"}},
        {{"type", "presence"}, {"members", "everyone"}},
        {{"type", "presence"}, {"members", {1, 2}}},
        {{"type", "interaction-denied"}, {"id", "not-a-uuid"}, {"name", "Ann"}},
        {{"type", "activity"},
         {"pageID", CanvasPage::firstID.toString()},
         {"selection", nlohmann::json::array()}},
        activity("c-ann", kAnn, {{"selection", "all"}}),
        {{"type", "cursor"}, {"member", member("c-ann", "Ann", kAnn)}, {"x", "left"}, {"y", 3}},
        {{"type", "shrug"}},
    };
    // State is compared after each message, and the trace prints the one that changed it.
    for (const auto& message : messages) {
        SCOPED_TRACE(message.dump());
        controller->received(message);
        EXPECT_EQ(controller->localGeneration(), generation);
        EXPECT_EQ(peerIDs(controller->peers()), std::vector<std::string>{"c-ann"});
        EXPECT_EQ(controller->interactionNotice(), std::nullopt);
        EXPECT_TRUE(canvas->cancelled.empty());
        EXPECT_TRUE(controller->locatableUserIDs().empty());
    }
}

// The session starts with the document at revision 1. A change to revision 1 is therefore old
// news, while one to revision 2 raises the local generation by one and asks for a refresh.
TEST_F(ControllerTest, RemoteUpdatesAtOrBelowTheDocumentsRevisionAreIgnored) {
    startSession();
    auto generation = controller->localGeneration();
    controller->received({{"type", "changed"}, {"revision", 1}, {"baseRevision", 0}, {"update", "old"}});
    EXPECT_EQ(controller->localGeneration(), generation);
    EXPECT_FALSE(controller->needsRefresh());

    controller->received({{"type", "changed"}, {"revision", 2}, {"baseRevision", 1}, {"update", "new"}});
    EXPECT_EQ(controller->localGeneration(), generation + 1);
    EXPECT_TRUE(controller->needsRefresh());
}

TEST_F(ControllerTest, PresenceListsBuildPeersAndCarryPointsOver) {
    startSession();
    // The entries without an ID and with an unreadable one are skipped without spoiling the rest,
    // so four entries give two peers.
    controller->received(presence({member("c-ann", "Ann", kAnn),
                                   {{"connection", "c-x"}, {"name", "No id"}},
                                   {{"connection", "c-y"}, {"name", "Bad id"}, {"id", "nope"}},
                                   {{"connection", "c-bob"},
                                    {"name", "Bob"},
                                    {"id", kBob.toString()},
                                    {"projectConnected", false},
                                    {"branch", "dev"}}}));
    ASSERT_EQ(peerIDs(controller->peers()), (std::vector<std::string>{"c-ann", "c-bob"}));
    EXPECT_EQ(controller->peers()[1].projectConnected, false);
    EXPECT_EQ(controller->peers()[1].branch, "dev");
    // Bob's branch is known, but his label says that no project is connected, because that state
    // takes precedence over the branch.
    EXPECT_EQ(controller->recordedBranchContext(),
              "Recorded for this file:\nAnn \u00B7 Branch not reported\nBob \u00B7 No project connected");

    // Each list replaces the one before it, so Ann is gone. Two entries with the same connection
    // are both kept.
    controller->received(presence({member("c-bob", "Bob", kBob), member("c-bob", "Bob", kBob)}));
    EXPECT_EQ(peerIDs(controller->peers()), (std::vector<std::string>{"c-bob", "c-bob"}));
    controller->received(presence(nlohmann::json::array()));
    EXPECT_EQ(controller->recordedBranchContext(), "No users or branches recorded for this file.");
}

TEST_F(ControllerTest, ARefusedInteractionIsCancelledAndNamed) {
    startSession();
    auto artboard = Uuid::random();
    struct Case {
        nlohmann::json message;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {{{"type", "interaction-denied"}, {"id", artboard.toString()}, {"name", "Ann"}},
         "Ann is editing this artboard."},
        {{{"type", "interaction-denied"}, {"id", artboard.toString()}},
         "A teammate is editing this artboard."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.notice);
        // Emptied for each case, so the comparison sees just the cancellation made by the current
        // message.
        canvas->cancelled.clear();
        controller->received(test.message);
        // The refused artboard is cancelled whether or not the message names its editor; without a
        // name the notice speaks of a teammate.
        EXPECT_EQ(canvas->cancelled, std::vector<Uuid>{artboard});
        EXPECT_EQ(controller->interactionNotice(), test.notice);
    }
}

TEST_F(ControllerTest, ActivitiesOfListedCollaboratorsReachTheCanvas) {
    startSession();
    // A real item is needed, since selected IDs that are not on the canvas are left out. Of the
    // two IDs sent below, the random one disappears and one selection remains.
    auto node = model.allItems().front().id;
    controller->received(presence({member("self", "Me", kMe), member("c-ann", "Ann", kAnn)}));

    // This computer's own connection, and one not in the list, change nothing.
    controller->received(activity("self", kMe, {{"point", {{"x", 1}, {"y", 1}}}}));
    controller->received(activity("c-zed", kBob, {{"point", {{"x", 1}, {"y", 1}}}}));
    EXPECT_TRUE(canvas->cursors.empty());
    EXPECT_TRUE(controller->locatableUserIDs().empty());

    auto frame = nlohmann::json{{"x", 40}, {"y", 50}, {"width", 300}, {"height", 200}};
    controller->received(
        activity("c-ann", kAnn,
                 {{"point", {{"x", 12}, {"y", 34}}},
                  {"selection", {node.toString(), Uuid::random().toString()}},
                  {"interaction", {{"id", node.toString()}, {"kind", "move"}, {"frame", frame}}}}));
    ASSERT_EQ(canvas->cursors.size(), 1u);
    EXPECT_EQ(canvas->cursors[0].id, "c-ann");
    EXPECT_EQ(canvas->cursors[0].point, (CanvasPoint{12, 34}));
    EXPECT_EQ(canvas->cursors[0].colorID, kAnn.toString());
    ASSERT_EQ(canvas->selections.size(), 1u);
    // Connection and item together form the ID, which keeps selections of the same item by
    // different connections apart.
    EXPECT_EQ(canvas->selections[0].id, "c-ann" + node.toString());
    EXPECT_TRUE(canvas->selections[0].isEditing);
    // The outline uses the frame sent with the move, not the item's stored position, and the same
    // frame serves as the preview.
    EXPECT_EQ(canvas->selections[0].rect, (CanvasRect{40, 50, 300, 200}));
    EXPECT_EQ(canvas->editOwners, (std::map<Uuid, std::string>{{node, "Ann"}}));
    EXPECT_EQ(canvas->previews, (std::map<Uuid, CanvasRect>{{node, CanvasRect{40, 50, 300, 200}}}));
    EXPECT_EQ(controller->locatableUserIDs(), std::set<Uuid>{kAnn});

    // The finished move stays previewed for a while.
    controller->received(activity("c-ann", kAnn));
    EXPECT_TRUE(canvas->editOwners.empty());
    EXPECT_EQ(canvas->previews, (std::map<Uuid, CanvasRect>{{node, CanvasRect{40, 50, 300, 200}}}));
    queue.advance(3s);
    EXPECT_TRUE(canvas->previews.empty());
    EXPECT_EQ(controller->locatableUserIDs(), std::set<Uuid>{kAnn});

    // Silence for eight seconds makes the person unlocatable.
    queue.advance(6s);
    EXPECT_TRUE(controller->locatableUserIDs().empty());
}

// A cursor frame carries no page, so its point is unambiguous just while the canvas has a single
// page.
TEST_F(ControllerTest, CursorFramesCountOnlyOnOnePageCanvases) {
    startSession();
    controller->received(presence({member("c-ann", "Ann", kAnn)}));
    nlohmann::json cursor = {
        {"type", "cursor"}, {"member", member("c-ann", "Ann", kAnn)}, {"x", 5}, {"y", 6}};
    controller->received(cursor);
    ASSERT_EQ(canvas->cursors.size(), 1u);
    EXPECT_EQ(canvas->cursors[0].point, (CanvasPoint{5, 6}));

    // An empty list followed by Ann's return removes the cursor from the first half, so the final
    // check cannot see a leftover.
    controller->received(presence(nlohmann::json::array()));
    controller->received(presence({member("c-ann", "Ann", kAnn)}));
    model.addPage();
    // Goes back to the first page, so that the page count, and not the page being shown, is what
    // makes the frame ignored.
    model.selectPage(CanvasPage::firstID);
    controller->received(cursor);
    EXPECT_TRUE(canvas->cursors.empty());
}

TEST_F(ControllerTest, FollowingTracksThePersonAndEndsWhenTheyLeave) {
    startSession();
    controller->received(presence({member("c-ann", "Ann", kAnn), member("c-bob", "Bob", kBob)}));
    auto viewport = nlohmann::json{{"x", 100}, {"y", 200}, {"width", 400}, {"height", 300}};
    // Ann has to report a viewport before Bob is followed, because the view ends up at hers.
    controller->received(activity("c-ann", kAnn, {{"viewport", viewport}}));
    controller->received(activity("c-bob", kBob, {{"followingUserID", kAnn.toString()}}));

    controller->toggleFollowing(kBob);
    EXPECT_EQ(controller->followingUserID(), kBob);
    ASSERT_EQ(canvas->reveals.size(), 1u);
    // Bob follows Ann: the view goes where Ann is, gliding.
    EXPECT_EQ(canvas->reveals[0].viewport, (CanvasRect{100, 200, 400, 300}));
    EXPECT_TRUE(canvas->reveals[0].animated);

    // Another activity from the followed person moves the view again, even though its content is
    // unchanged.
    controller->received(activity("c-bob", kBob, {{"followingUserID", kAnn.toString()}}));
    EXPECT_EQ(canvas->reveals.size(), 2u);

    // Bob is missing from the new list, which ends the following without a call to
    // toggleFollowing().
    controller->received(presence({member("c-ann", "Ann", kAnn)}));
    EXPECT_EQ(controller->followingUserID(), std::nullopt);
}

TEST_F(ControllerTest, ALostConnectionForgetsPeopleAndNeedsTheWholeDocumentAgain) {
    startSession();
    controller->received(presence({member("c-ann", "Ann", kAnn)}));
    controller->received(activity("c-ann", kAnn, {{"point", {{"x", 1}, {"y", 2}}}}));
    // Leaves out the requests from starting the session, so the single GET below belongs to the
    // cycle after the loss.
    standIn.clearRequests();

    sockets.back()->breakConnection();
    queue.runPending();
    EXPECT_FALSE(controller->connected());
    EXPECT_TRUE(controller->peers().empty());
    EXPECT_TRUE(canvas->cursors.empty());

    // With nothing to send, the next cycle fetches the whole document.
    syncDirectly();
    EXPECT_EQ(standIn.lines(), std::vector<std::string>{"GET /documents/" + kDocument.toString()});
}

TEST_F(ControllerTest, TheHeartbeatRetriesOnlyWhatIsUnsaved) {
    startSession();
    standIn.clearRequests();
    sockets.back()->sent.clear();
    // Three seconds are enough for a heartbeat. With a clean document it makes no request.
    queue.advance(3s);
    queue.runPending();
    EXPECT_TRUE(standIn.requests().empty());

    // One failed PUT leaves the draft unsaved and the error set. The next heartbeat then sends it
    // again without an edit or a call to retry(), and success clears the error.
    server.failPuts = 1;
    model.add(story("Draft"), false);
    syncNow();
    ASSERT_TRUE(controller->error().has_value());
    standIn.clearRequests();
    queue.advance(3s);
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(standIn.lines(), std::vector<std::string>{"PUT /documents/" + kDocument.toString()});
    EXPECT_EQ(controller->error(), std::nullopt);
}

// The newest frame of that type the socket sent.
std::optional<nlohmann::json> lastSent(const FakeSocketProbe& socket, const std::string& type) {
    // Walks back from the newest frame and stops at the first match; nothing is returned if no
    // frame has that type.
    for (auto frame = socket.sent.rbegin(); frame != socket.sent.rend(); ++frame) {
        // With exceptions turned off, unreadable text gives a discarded value that is not an
        // object. The object check must come first, because value() throws on anything else.
        auto message = nlohmann::json::parse(*frame, nullptr, false);
        if (message.is_object() && message.value("type", "") == type) return message;
    }
    return std::nullopt;
}

// Comparing two counts shows whether another frame went out, which lastSent() cannot tell when the
// content is the same.
int countSent(const FakeSocketProbe& socket, const std::string& type) {
    int count = 0;
    for (const auto& frame : socket.sent) {
        auto message = nlohmann::json::parse(frame, nullptr, false);
        if (message.is_object() && message.value("type", "") == type) ++count;
    }
    return count;
}

TEST_F(ControllerTest, PublishedActivityShowsOnlyWhatAnActiveUserDoes) {
    startSession(true, 2);
    auto& socket = *sockets.back();
    // Presence goes out at most once per 33 ms; this lets the newest through.
    auto flush = [&] {
        // The 40 ms step is longer than the 33 ms interval, and the second run handles what the
        // timer may have queued.
        queue.runPending();
        queue.advance(40ms);
        queue.runPending();
    };
    std::vector<std::string> texts;
    // More IDs than may be published. The expected ones are the first by text after sorting, cut
    // to maximumSelection. That limit must not exceed 200, or resize() would add empty strings.
    for (int index = 0; index < 200; ++index) {
        auto id = Uuid::random();
        canvas->selected.insert(id);
        texts.push_back(id.toString());
    }
    std::sort(texts.begin(), texts.end());
    texts.resize(WorkspaceActivity::maximumSelection);

    canvas->onWorkspaceCursor(CanvasPoint{5, 6});
    flush();
    auto active = lastSent(socket, "activity");
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ((*active)["point"], (nlohmann::json{{"x", 5}, {"y", 6}}));
    EXPECT_EQ((*active)["selection"], nlohmann::json(texts));
    EXPECT_EQ((*active)["viewport"], (nlohmann::json{{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}));

    // An inactive user's point and selection are withdrawn, while page and viewport are still
    // published.
    canvas->active = false;
    canvas->onWorkspacePresenceChange();
    flush();
    auto away = lastSent(socket, "activity");
    EXPECT_TRUE((*away)["point"].is_null());
    EXPECT_EQ((*away)["selection"], nlohmann::json::array());
    EXPECT_EQ((*away)["pageID"], CanvasPage::firstID.toString());
    EXPECT_TRUE(away->contains("viewport"));

    // The same activity again sends nothing; a pointer that rests for five
    // seconds is withdrawn by the once-a-second publication.
    auto sent = countSent(socket, "activity");
    canvas->onWorkspacePresenceChange();
    flush();
    EXPECT_EQ(countSent(socket, "activity"), sent);
    canvas->active = true;
    canvas->onWorkspaceCursor(CanvasPoint{7, 8});
    flush();
    EXPECT_EQ((*lastSent(socket, "activity"))["point"], (nlohmann::json{{"x", 7}, {"y", 8}}));
    // Six seconds go past the five-second rest limit and leave room for the next publication,
    // which sends a null point although the canvas is still active.
    queue.advance(6s);
    flush();
    EXPECT_TRUE((*lastSent(socket, "activity"))["point"].is_null());
}

// The session is started with 1 instead of 2 as its second argument, and the pointer then travels
// in a bare cursor frame without page, selection or viewport.
TEST_F(ControllerTest, AnOlderServerGetsOnlyPointerFrames) {
    startSession(true, 1);
    auto& socket = *sockets.back();
    canvas->onWorkspaceCursor(CanvasPoint{5, 6});
    // The first pointer frame needs no clock step; the interval matters just for those that
    // follow.
    queue.runPending();
    EXPECT_EQ(lastSent(socket, "cursor"), (nlohmann::json{{"type", "cursor"}, {"x", 5}, {"y", 6}}));

    canvas->active = false;
    canvas->onWorkspacePresenceChange();
    // Moves past the 33 ms interval, so a further frame would be due by now. Going inactive adds
    // none: the cursor count stays at 1 and no activity frame appears.
    queue.advance(40ms);
    EXPECT_EQ(countSent(socket, "cursor"), 1);
    EXPECT_EQ(countSent(socket, "activity"), 0);
}

} // namespace
} // namespace morvex
