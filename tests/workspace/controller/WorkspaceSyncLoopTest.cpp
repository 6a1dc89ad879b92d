#include "tests/workspace/controller/ControllerFixture.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"

namespace morvex {
namespace {

using namespace test;
using Controller = WorkspaceDocumentController;
using namespace std::chrono_literals;

// Matches the form in which standIn.lines() records a request: method, one space, path. The live
// commit test also cuts off the first four characters to get the bare path.
std::string putLine() {
    return "PUT /documents/" + ControllerTest::kDocument.toString();
}

// Reads the server's copy, so a test can tell what was really committed from what only the local
// model shows.
std::vector<std::string> serverTitles(DocumentServer& server) {
    return titles(server.document(ControllerTest::kDocument).items);
}

TEST(WorkspaceLiveCommitTest, UpdatesUnder256000BytesGoLive) {
    struct Case {
        std::size_t bytes;
        bool live;
    };
    // The middle two cases pin the edge: 255,999 bytes still fits, while exactly 256,000 does not.
    for (auto [bytes, live] :
         {Case{0, true}, Case{255'999, true}, Case{256'000, false}, Case{300'000, false}}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(fitsLiveCommit(std::string(bytes, 'u')), live);
    }
}

TEST_F(ControllerTest, ABurstOfEditsCostsOneCycleFiftyMillisecondsAfterItsFirstEdit) {
    startSession();
    standIn.clearRequests();

    model.add(story("A"), false);
    queue.advance(10ms);
    model.add(story("B"), false);
    // 10 + 39 puts the clock at 49 ms after A, and the next step makes it 50. Had B restarted the
    // delay, the cycle would not begin until 60 ms.
    queue.advance(39ms);
    EXPECT_FALSE(controller->busy());
    queue.advance(1ms);
    EXPECT_TRUE(controller->busy());
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));

    EXPECT_EQ(standIn.lines(), std::vector<std::string>{putLine()});
    EXPECT_EQ(serverTitles(server), (std::vector<std::string>{"Hero", "A", "B"}));
    EXPECT_FALSE(model.isDirty());
    // Both edits share one commit, so the revision moves from 1 to 2 and not to 3.
    EXPECT_EQ(model.workspaceReference()->revision, 2);
}

TEST_F(ControllerTest, AnEditMadeBeforeTheReplicaIsBuiltIsStillCommitted) {
    openWorkspaceCanvas();
    makeController();
    queue.runPending();
    model.add(story("Early"), false);
    // The debounce fires while the replica is still being built.
    queue.advance(Controller::kSyncDelay, false);
    EXPECT_FALSE(controller->busy());
    // The socket opens only once the replica has arrived, so this waits out the build. The
    // debounce has already been spent by then, and the edit must still be picked up from the
    // model.
    ASSERT_TRUE(queue.runUntil([&] { return !sockets.empty(); }));

    syncNow();
    EXPECT_EQ(serverTitles(server), (std::vector<std::string>{"Hero", "Early"}));
    EXPECT_FALSE(model.isDirty());
}

TEST_F(ControllerTest, AFailedCommitIsSentAgainUnchangedBeforeNewerEdits) {
    startSession();
    server.failPuts = 1;
    model.add(story("A"), false);
    syncNow();
    ASSERT_EQ(controller->error(), "The workspace is resting.");
    ASSERT_TRUE(server.commits.empty());
    // Keeps the rejected body, request ID included, to compare with what is sent next.
    auto failed = nlohmann::json::parse(standIn.requests().back().body);

    model.add(story("B"), false);
    syncNow();
    ASSERT_EQ(server.commits.size(), 1u);
    // The retry has to be the same commit in full. B is not folded into it, which is why the model
    // stays dirty and another refresh is due.
    EXPECT_EQ(server.commits[0], failed);
    EXPECT_EQ(controller->error(), std::nullopt);
    EXPECT_TRUE(model.isDirty());
    EXPECT_TRUE(controller->needsRefresh());

    syncNow();
    ASSERT_EQ(server.commits.size(), 2u);
    // B goes out as a commit of its own, so it needs a fresh request ID. Reusing the old one would
    // make two different commits look like the same request.
    EXPECT_NE(server.commits[1]["requestID"], failed["requestID"]);
    EXPECT_EQ(serverTitles(server), (std::vector<std::string>{"Hero", "A", "B"}));
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "A", "B"}));
    EXPECT_FALSE(model.isDirty());
}

TEST_F(ControllerTest, AResultArrivingAfterTheSessionEndedIsDropped) {
    startSession();
    server.holdPuts = true;
    model.add(story("Mine"), false);
    queue.advance(Controller::kSyncDelay);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));

    // Meanwhile someone else changed the canvas, and this computer left the workspace.
    auto remote = server.document(kDocument);
    remote.items.push_back(story("Theirs"));
    server.remoteEdit(remote);
    hub.forget(profile);
    queue.runPending();
    // Taken after the remote edit, so the held reply carries "Theirs" and a later revision. If the
    // controller applied it, the title list and the revision checked below would both change.
    auto& stored = server.documents.at(kDocument.toString());
    standIn.releaseHeld(standIn.heldPaths().front(), server.reply(stored));
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));

    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "Mine"}));
    EXPECT_EQ(model.workspaceReference()->revision, 1);
    EXPECT_EQ(controller->error(), std::string(Controller::kDisconnectedMessage));
}

TEST_F(ControllerTest, ALiveCommitCutShortByTheSessionsEndIsNotResentOverHttp) {
    startSession(true, 2);
    standIn.clearRequests();
    model.add(story("Mine"), false);
    queue.advance(Controller::kSyncDelay);
    // Waits until the commit is on the socket, and no answer is ever delivered. The session
    // therefore ends with the commit still pending, unlike a refusal, which does fall back to
    // HTTP.
    ASSERT_TRUE(queue.runUntil([&] {
        for (const auto& frame : sockets.back()->sent)
            if (frame.find("\"commit\"") != std::string::npos) return true;
        return false;
    }));

    hub.forget(profile);
    queue.runPending();
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
    EXPECT_TRUE(standIn.requests().empty());
    EXPECT_EQ(controller->error(), std::string(Controller::kDisconnectedMessage));
}

TEST_F(ControllerTest, AnEditMadeWhileTheReplicaMergesSurvivesAndIsCommittedNext) {
    startSession();
    server.holdPuts = true;
    model.add(story("First"), false);
    queue.advance(Controller::kSyncDelay);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));
    auto& stored = server.documents.at(kDocument.toString());
    // Only the first commit is held. The later sync that sends "Second" must get its reply
    // straight away.
    server.holdPuts = false;
    // Hold back the merge's result so the edit lands while the replica works.
    int posts = queue.foreignPosts();
    standIn.releaseHeld(standIn.heldPaths().front(), server.reply(stored));
    ASSERT_TRUE(queue.runUntil([&] { return queue.foreignPosts() > posts; }));
    model.add(story("Second"), false);
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));

    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "First", "Second"}));
    // "Second" came after the commit was put together, so the merged result cannot count it as
    // saved.
    EXPECT_TRUE(model.isDirty());
    syncNow();
    EXPECT_EQ(serverTitles(server), (std::vector<std::string>{"Hero", "First", "Second"}));
    EXPECT_FALSE(model.isDirty());
}

TEST_F(ControllerTest, NothingToSendRunsAfterSaveOnceAndKeepsTheError) {
    startSession();
    int saved = 0;
    controller->afterSave = [&] { ++saved; };
    server.failPuts = 1;
    model.add(story("A"), false);
    syncNow();
    // A failed commit leaves afterSave in place for the next attempt.
    EXPECT_EQ(saved, 0);

    syncDirectly();
    EXPECT_EQ(saved, 1);
    // The callback is cleared once it has run, so it has to be set again before the second half.
    EXPECT_FALSE(controller->afterSave);
    standIn.clearRequests();

    controller->afterSave = [&] { ++saved; };
    syncDirectly();
    // Everything is already on the server, so no request is made, yet the callback still runs and
    // brings the count to 2.
    EXPECT_TRUE(standIn.requests().empty());
    EXPECT_EQ(saved, 2);
}

TEST_F(ControllerTest, BufferedUpdatesMergeWithoutARequestAndAGapFetchesTheDocument) {
    startSession();
    standIn.clearRequests();
    auto remote = server.document(kDocument);
    remote.items.push_back(story("Theirs"));
    auto update = server.remoteEdit(remote);

    // The update builds on revision 1, which is the one the model holds, so it can be merged as it
    // stands.
    controller->received({{"type", "changed"}, {"revision", 2}, {"baseRevision", 1}, {"update", update}});
    syncNow();
    EXPECT_TRUE(standIn.requests().empty());
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "Theirs"}));
    EXPECT_EQ(model.workspaceReference()->revision, 2);

    remote.items.push_back(story("Later"));
    server.remoteEdit(remote);
    remote.items.push_back(story("Latest"));
    auto skipped = server.remoteEdit(remote);
    // The model is at revision 2 and this update builds on 3. The edit that made revision 3 was
    // never announced, so merging this alone would lose "Later", and the document is fetched
    // instead.
    controller->received({{"type", "changed"}, {"revision", 4}, {"baseRevision", 3}, {"update", skipped}});
    syncNow();
    ASSERT_EQ(standIn.lines(), std::vector<std::string>{"GET /documents/" + kDocument.toString()});
    EXPECT_TRUE(standIn.requests()[0].header("X-Morvex-Vector").has_value());
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "Theirs", "Later", "Latest"}));
    EXPECT_EQ(model.workspaceReference()->revision, 4);
}

TEST_F(ControllerTest, OnlyARemoteChangeOfADesignPageSourceRematerialises) {
    LiveDesignPageContent content;
    content.slug = "landing";
    content.source = "v1";
    auto page = CanvasNode::make("Page", 0, 0, 400, 300, content);
    openWorkspaceCanvas({story("Hero"), page});
    makeController();
    ASSERT_TRUE(queue.runUntil([&] { return !sockets.empty(); }));
    int rematerialised = 0;
    controller->onRemoteContentChange = [&] { ++rematerialised; };

    struct Case {
        std::string name;
        std::function<void(MorvexDocument&)> edit;
        int expected;
    };
    // Items keep the order given to openWorkspaceCanvas: index 0 is the story and index 1 the
    // page. Each case builds on the server document left by the one before.
    const std::vector<Case> cases = {
        {"a story's title", [](MorvexDocument& d) { d.items[0].title = "Renamed"; }, 0},
        {"the page's source",
         [](MorvexDocument& d) { std::get<LiveDesignPageContent>(d.items[1].content).source = "v2"; }, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        rematerialised = 0;
        auto remote = server.document(kDocument);
        test.edit(remote);
        server.remoteEdit(remote);
        // Read after the remote edit, so the "ready" message names a revision the model does not
        // have yet and the sync has a change to bring in.
        auto revision = server.documents.at(kDocument.toString()).revision;
        controller->received(
            {{"type", "ready"}, {"connection", "self"}, {"revision", revision}, {"liveProtocol", 1}});
        syncNow();
        EXPECT_EQ(rematerialised, test.expected);
    }
}

TEST_F(ControllerTest, CommitsGoLiveWhenTheServerTakesThemAndFallBackToHttpSilently) {
    startSession(true, 2);
    auto& socket = *sockets.back();
    struct Case {
        std::string name;
        bool refuse;
        std::size_t htmlBytes;
        bool expectLive;
        bool expectHttp;
    };
    // The last case carries 300,000 bytes of HTML, which is over the limit of fitsLiveCommit, so
    // it must skip the socket altogether.
    const std::vector<Case> cases = {
        {"small update acknowledged", false, 10, true, false},
        {"small update refused", true, 10, true, true},
        {"large update", false, 300'000, false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        standIn.clearRequests();
        // Frames from the previous case must go, or the search below would find an old commit.
        socket.sent.clear();
        model.add(CanvasNode::make(test.name, 0, 0, 100, 100,
                                   HTMLArtboardContent{std::string(test.htmlBytes, 'x')}),
                  false);
        queue.advance(Controller::kSyncDelay);
        std::optional<nlohmann::json> commit;
        ASSERT_TRUE(queue.runUntil([&] {
            for (const auto& frame : socket.sent) {
                // With exceptions turned off, a frame that is not JSON becomes a discarded value,
                // which is_object() rejects.
                auto message = nlohmann::json::parse(frame, nullptr, false);
                if (message.is_object() && message.value("type", "") == "commit") commit = message;
            }
            // The large update never produces a commit frame, so the wait must also end when the
            // controller finishes.
            return commit.has_value() || !controller->busy();
        }));
        EXPECT_EQ(commit.has_value(), test.expectLive);
        if (commit) {
            nlohmann::json answer;
            if (test.refuse) {
                answer = {
                    {"type", "commit-error"}, {"requestID", (*commit)["requestID"]}, {"error", "Busy."}};
            } else {
                // Handing the commit straight to the server stores it and yields a genuine reply
                // without going through standIn, so its request list stays empty and expectHttp
                // can be checked.
                auto put = server.handle({"PUT", putLine().substr(4), {}, commit->dump()});
                answer = nlohmann::json::parse(put.body);
                answer["type"] = "ack";
                answer["requestID"] = (*commit)["requestID"];
            }
            socket.deliver(answer.dump());
        }
        ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
        EXPECT_EQ(!standIn.requests().empty(), test.expectHttp);
        if (commit && test.expectHttp) {
            // The fallback resends the same commit under the same request ID, not a second one.
            EXPECT_EQ(nlohmann::json::parse(standIn.requests().back().body)["requestID"],
                      (*commit)["requestID"]);
        }
        EXPECT_EQ(controller->error(), std::nullopt);
        EXPECT_FALSE(model.isDirty());
    }
}

TEST_F(ControllerTest, UndoTakesBackOwnChangesAndAnEditMadeMeanwhileSurvives) {
    // Nothing to undo against before the session has its replica.
    openWorkspaceCanvas();
    makeController();
    controller->undo(false);
    // Without a replica, undo returns without starting any work.
    EXPECT_FALSE(controller->busy());
    ASSERT_TRUE(queue.runUntil([&] { return !sockets.empty(); }));
    sockets.back()->deliver(
        nlohmann::json{{"type", "ready"}, {"connection", "self"}, {"revision", 1}}.dump());
    syncNow();

    model.add(story("Mine"), false);
    syncNow();
    ASSERT_EQ(serverTitles(server), (std::vector<std::string>{"Hero", "Mine"}));

    int posts = queue.foreignPosts();
    controller->undo(false);
    ASSERT_TRUE(controller->busy());
    // The undo result is now in the queue but not yet applied, so the next edit falls between its
    // computation and its arrival. It must not be overwritten by the older result.
    ASSERT_TRUE(queue.runUntil([&] { return queue.foreignPosts() > posts; }));
    model.add(story("Meanwhile"), false);
    ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "Meanwhile"}));
    // Neither the removal of "Mine" nor the new item has reached the server yet; the next sync
    // sends both.
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(controller->error(), std::nullopt);

    syncNow();
    EXPECT_EQ(serverTitles(server), (std::vector<std::string>{"Hero", "Meanwhile"}));
    EXPECT_FALSE(model.isDirty());
}

} // namespace
} // namespace morvex
