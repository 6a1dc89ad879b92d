/*
 * Tests the live connection's timing and bookkeeping with fake sockets and a clock that moves only
 * when a test advances it. Starting the transport makes it ask the harness for a socket; the test
 * then plays the server through that socket's probe, and the harness records what the transport
 * reports back. Completions are posted to the queue, so a test has to run the queue before it
 * looks at them. The expected times rest on a heartbeat every 3 seconds and a reconnection delay
 * that doubles from half a second up to 15 seconds.
 */
#include "workspace/live/WorkspaceLiveTransport.h"

#include "platform/JsonWriter.h"
#include "platform/ManualMainQueue.h"
#include "tests/workspace/live/FakeLiveSocket.h"

#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;
using namespace std::chrono_literals;

namespace {

const Uuid kDocument = *Uuid::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
// Compared with the sent text character by character, so key order and spacing count here.
const std::string kPing = R"({"type":"ping"})";
// Protocol 2 is the lowest version in these tests with which commits are supported, so a harness
// connected with this message can commit.
const std::string kReady = R"({"type":"ready","liveProtocol":2,"connection":"conn-1","revision":4})";

// A transport over fake sockets on a manual clock, with everything it
// reports recorded.
struct Harness {
    // Declared first and so destroyed last, after the transport and the sockets that hold a
    // reference to it.
    ManualMainQueue queue;
    std::vector<std::shared_ptr<FakeSocketProbe>> sockets;
    // Holds the time of every attempt, refused ones included, while the socket list grows only
    // when an attempt succeeds.
    std::vector<std::chrono::milliseconds> factoryCalls;
    // The factory fails while this is set, and for this many more calls.
    bool refuseSockets = false;
    // Counts down once per call: with 2, the first two calls fail and the third gets a socket.
    // While refuseSockets is set the counter is not touched, because the condition stops at its
    // first half.
    int refusalsLeft = 0;
    // Read through a callback, so a test can set it after the harness has been built, as long as
    // it does so before the delay is worked out.
    std::chrono::milliseconds jitter{0};
    std::vector<bool> connectionChanges;
    int heartbeats = 0;
    std::vector<nlohmann::json> messages;
    std::shared_ptr<WorkspaceLiveTransport> transport;

    // The callbacks capture this harness by address, so it has to stay where it was built for as
    // long as the transport lives.
    Harness() {
        transport = WorkspaceLiveTransport::create(
            queue, {},
            [this]() -> Result<std::unique_ptr<WorkspaceLiveSocket>> {
                factoryCalls.push_back(elapsed());
                if (refuseSockets || refusalsLeft-- > 0)
                    return fail("Join this workspace again in Settings → Workspaces to reconnect.");
                // The harness and the socket share the probe, so what was sent and the close code
                // can still be read after the transport has dropped the socket.
                sockets.push_back(std::make_shared<FakeSocketProbe>());
                return std::make_unique<FakeLiveSocket>(queue, sockets.back());
            },
            [this] { return jitter; });
        transport->onConnectionChange = [this](bool connected) { connectionChanges.push_back(connected); };
        transport->onHeartbeat = [this] { ++heartbeats; };
        transport->onMessage = [this](const nlohmann::json& message) { messages.push_back(message); };
    }

    // Measured from the clock's zero point, where the manual queue starts; the first attempt is
    // therefore expected at 0 ms.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(queue.now() -
                                                                     std::chrono::steady_clock::time_point{});
    }
    // Means the newest socket, so after a reconnection it no longer refers to the one that was
    // closed. At least one must have been made.
    FakeSocketProbe& socket() { return *sockets.back(); }
    // Started, with an open socket that has said "ready".
    void connect(const std::string& ready = kReady) {
        // The queue has to run before the ready message can be delivered, because there may be no
        // socket until then.
        transport->start();
        queue.runPending();
        ASSERT_FALSE(sockets.empty());
        socket().deliver(ready);
    }
    std::vector<std::string> sentTypes() {
        std::vector<std::string> types;
        for (const auto& text : socket().sent)
            types.push_back(parseJson(text)->value("type", ""));
        return types;
    }
};

// An empty result means the commit has not been answered yet, which differs from an answer that is
// an error.
struct CommitOutcome {
    std::optional<Result<WorkspaceEnvelope>> result;
};

// Returns at once with a holder that is filled in later. The completion owns a share of the
// holder, so it can still run after the transport is gone, and every test that commits through
// here also checks that it runs only once.
std::shared_ptr<CommitOutcome> commit(Harness& h, const std::string& requestID) {
    auto outcome = std::make_shared<CommitOutcome>();
    h.transport->commit(kDocument, "update-bytes", requestID, "vector",
                        [outcome](Result<WorkspaceEnvelope> result) {
                            EXPECT_FALSE(outcome->result) << "a commit completes once";
                            outcome->result = std::move(result);
                        });
    return outcome;
}

} // namespace

TEST(WorkspaceLiveTransport, ReconnectionDelaysGrowToFifteenSecondsPlusJitter) {
    struct Case {
        std::chrono::milliseconds jitter;
        std::vector<std::chrono::milliseconds> attempts;
    };
    // Without jitter the gaps are 0.5, 1, 2, 4, 8, 15 and 15 seconds: the sixth would double to 16
    // but is capped. Jitter is added to each gap after the cap, so 250 ms turns the last two into
    // 15.25 seconds.
    const std::vector<Case> cases = {
        {0ms, {0ms, 500ms, 1500ms, 3500ms, 7500ms, 15500ms, 30500ms, 45500ms}},
        {250ms, {0ms, 750ms, 2000ms, 4250ms, 8500ms, 16750ms, 32000ms, 47250ms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jitter.count());
        Harness h;
        h.jitter = c.jitter;
        h.refuseSockets = true;
        h.transport->start();
        // One long advance covers all the attempts; each still records its own due time.
        h.queue.advance(c.attempts.back());
        EXPECT_EQ(h.factoryCalls, c.attempts);
        EXPECT_FALSE(h.transport->connected());
        // Reports of being disconnected are allowed in any number, including none; only a report
        // of being connected would fail.
        EXPECT_TRUE(std::ranges::all_of(h.connectionChanges, [](bool c) { return !c; }));
    }
}

TEST(WorkspaceLiveTransport, PingsFromFirstHeartbeatAndHeartbeatsOnlyWhenReady) {
    Harness h;
    h.transport->start();
    h.queue.runPending();
    ASSERT_EQ(h.sockets.size(), 1u);
    EXPECT_TRUE(h.socket().resumed);
    EXPECT_TRUE(h.socket().sent.empty());

    // The first ping leaves at the first heartbeat even though the server has not said ready, but
    // the owner is not told of that heartbeat.
    h.queue.advance(3000ms);
    EXPECT_EQ(h.socket().sent, std::vector<std::string>{kPing});
    EXPECT_EQ(h.heartbeats, 0);

    h.socket().deliver(kReady);
    EXPECT_TRUE(h.transport->connected());
    EXPECT_EQ(h.connectionChanges, std::vector<bool>{true});
    // The second heartbeat, at 6 seconds, again sends a ping and is now reported as well, so the
    // owner has counted one heartbeat against two pings.
    h.queue.advance(3000ms);
    EXPECT_EQ(h.socket().sent, (std::vector<std::string>{kPing, kPing}));
    EXPECT_EQ(h.heartbeats, 1);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].value("type", ""), "ready");
}

TEST(WorkspaceLiveTransport, SilentServerIsGivenUpAtTheFirstCheckPastTheLimit) {
    using Kind = WorkspaceLiveSocket::Message::Kind;
    struct Case {
        const char* name;
        // Sent by the server 5 s after the socket opened; empty for nothing.
        std::string frame;
        Kind kind;
        std::chrono::milliseconds resetAt;
    };
    // Silence is checked only at heartbeats. A server that never speaks passes at 9 seconds and is
    // given up at 12. One that spoke at 5 seconds has been silent for 10 at the 15-second check
    // and is given up at 18. Only an object whose type is a string counts as speaking, in a text
    // or a data frame.
    const std::vector<Case> cases = {
        {"never speaks", "", Kind::text, 12000ms},
        {"typed object", R"({"type":"pong"})", Kind::text, 18000ms},
        {"typed object in a data frame", R"({"type":"pong"})", Kind::data, 18000ms},
        {"array", R"(["type","pong"])", Kind::text, 12000ms},
        {"object without type", R"({"kind":"pong"})", Kind::text, 12000ms},
        {"numeric type", R"({"type":7})", Kind::text, 12000ms},
        {"not JSON", "pong", Kind::text, 12000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.transport->start();
        h.queue.runPending();
        h.queue.advance(5000ms);
        if (!c.frame.empty()) h.socket().deliver(c.frame, c.kind);
        // Stops 1 ms short of the expected moment: for a reset at 12000 ms, with 5000 gone, it
        // advances 6999. The next millisecond must then close the socket.
        h.queue.advance(c.resetAt - h.elapsed() - 1ms);
        EXPECT_FALSE(h.socket().closeCode);
        h.queue.advance(1ms);
        EXPECT_EQ(h.socket().closeCode, WorkspaceLiveSocket::closeGoingAway);
        // The loss is reported even though this connection never became ready.
        EXPECT_EQ(h.connectionChanges, std::vector<bool>{false});
        // Opening the socket never reset the attempt counter: the next try comes after 0.5 s.
        h.queue.advance(499ms);
        EXPECT_EQ(h.sockets.size(), 1u);
        h.queue.advance(1ms);
        EXPECT_EQ(h.sockets.size(), 2u);
        // Frames that are not typed objects never reach the owner.
        for (const auto& message : h.messages)
            EXPECT_TRUE(message.is_object() && message["type"].is_string());
    }
}

// Any ready message connects, whatever else it holds. Commits need a numeric protocol of at least
// 2, so the string "2" does not count, and a connection id that is not a string is left out.
TEST(WorkspaceLiveTransport, ReadyAnnouncesProtocolAndConnection) {
    struct Case {
        const char* ready;
        bool supportsCommits;
        std::optional<std::string> connectionID;
    };
    const std::vector<Case> cases = {
        {R"({"type":"ready"})", false, std::nullopt},
        {R"({"type":"ready","liveProtocol":1,"connection":"a"})", false, "a"},
        {R"({"type":"ready","liveProtocol":2,"connection":"b"})", true, "b"},
        {R"({"type":"ready","liveProtocol":3,"connection":7})", true, std::nullopt},
        {R"({"type":"ready","liveProtocol":"2","connection":"c"})", false, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ready);
        Harness h;
        h.connect(c.ready);
        EXPECT_TRUE(h.transport->connected());
        EXPECT_EQ(h.transport->supportsCommits(), c.supportsCommits);
        EXPECT_EQ(h.transport->connectionID(), c.connectionID);
    }
}

// Covers the ways a waiting commit can end. In each of them it must complete exactly once and no
// longer count as pending.
TEST(WorkspaceLiveTransport, CommitIsResolvedByAnswerDeadlineOrReset) {
    struct Case {
        const char* name;
        // Delivered after the commit was sent; empty for none.
        std::string answer;
        // Run after the answer.
        std::function<void(Harness&)> then;
        // No envelope means the case expects an error. An empty error message means that only the
        // code is compared.
        std::optional<WorkspaceEnvelope> envelope;
        std::string errorCode;
        std::string errorMessage;
    };
    // An ack with a missing title or a fractional revision fails the commit at once and does not
    // leave it to time out. The server's own error text is passed on when there is one; otherwise
    // the general text is used.
    const std::vector<Case> cases = {
        {"ack",
         R"({"type":"ack","requestID":"r1","state":"S","revision":9,"title":"Board"})",
         {},
         WorkspaceEnvelope{"S", "Board", 9},
         "",
         ""},
        {"ack without title",
         R"({"type":"ack","requestID":"r1","state":"S","revision":9})",
         {},
         std::nullopt,
         std::string(kLiveCommitFailed),
         std::string(kLiveSaveFailedText)},
        {"ack with a fractional revision",
         R"({"type":"ack","requestID":"r1","state":"S","revision":9.5,"title":"B"})",
         {},
         std::nullopt,
         std::string(kLiveCommitFailed),
         std::string(kLiveSaveFailedText)},
        {"commit-error with text",
         R"({"type":"commit-error","requestID":"r1","error":"Document is locked."})",
         {},
         std::nullopt,
         std::string(kLiveCommitFailed),
         "Document is locked."},
        {"commit-error without text",
         R"({"type":"commit-error","requestID":"r1"})",
         {},
         std::nullopt,
         std::string(kLiveCommitFailed),
         std::string(kLiveSaveFailedText)},
        {"no answer", "", [](Harness& h) { h.queue.advance(1ms); }, std::nullopt, std::string(kLiveTimedOut),
         ""},
        {"connection breaks", "", [](Harness& h) { h.socket().breakConnection(); }, std::nullopt,
         std::string(kLiveConnectionLost), ""},
        {"stopped", "", [](Harness& h) { h.transport->stop(); }, std::nullopt,
         std::string(kLiveConnectionLost), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.connect();
        auto outcome = commit(h, "r1");
        h.queue.runPending();
        ASSERT_EQ(h.socket().sent.size(), 1u);
        // Both sides are parsed first, so the order of the keys does not matter.
        EXPECT_EQ(*parseJson(h.socket().sent[0]),
                  *parseJson(R"({"type":"commit","documentID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF",
                                 "update":"update-bytes","requestID":"r1","responseVector":"vector"})"));
        if (c.answer.empty()) {
            // The commit is still waiting at 9.999 seconds, and the extra millisecond in the "no
            // answer" case reaches its 10-second limit. That comes before the 12-second silence
            // check, which is why the error is a timeout and not a lost connection. The break and
            // the stop happen in that last millisecond.
            h.queue.advance(9999ms);
            EXPECT_FALSE(outcome->result);
        } else {
            h.socket().deliver(c.answer);
        }
        if (c.then) c.then(h);
        ASSERT_TRUE(outcome->result);
        if (c.envelope) {
            ASSERT_TRUE(*outcome->result) << outcome->result->error().message;
            EXPECT_EQ(**outcome->result, *c.envelope);
        } else {
            ASSERT_FALSE(*outcome->result);
            EXPECT_EQ(outcome->result->error().code, c.errorCode);
            if (!c.errorMessage.empty()) {
                EXPECT_EQ(outcome->result->error().message, c.errorMessage);
            }
        }
        EXPECT_EQ(h.transport->pendingCommitCount(), 0u);
        // A late answer changes nothing, yet reaches the owner.
        if (h.transport->connected()) {
            // The completion in commit() would record a failure if it ran a second time, so
            // delivering this ack also checks that a finished request is forgotten.
            h.socket().deliver(R"({"type":"ack","requestID":"r1","state":"T","revision":10,"title":"B"})");
            EXPECT_EQ(h.messages.back().value("state", ""), "T");
        }
    }
}

TEST(WorkspaceLiveTransport, SendsBeforeReadyFailAtOnce) {
    Harness h;
    h.transport->start();
    h.queue.runPending();
    auto outcome = commit(h, "r1");
    std::optional<Result<void>> project;
    h.transport->sendProject(true, "main", [&](Result<void> result) { project = result; });
    EXPECT_FALSE(outcome->result) << "completions run on a later turn";
    // The failures are delivered only now; running them inside the call could surprise a caller
    // that is still in the middle of its own work.
    h.queue.runPending();
    ASSERT_TRUE(outcome->result && !*outcome->result);
    EXPECT_EQ(outcome->result->error().code, kLiveNotConnected);
    ASSERT_TRUE(project && !*project);
    EXPECT_EQ(project->error().code, kLiveNotConnected);
    // Neither message was held back for later either: the socket has seen nothing.
    EXPECT_TRUE(h.socket().sent.empty());
}

TEST(WorkspaceLiveTransport, PresenceIsCoalescedToTheNewest) {
    Harness h;
    // Uses -1 so that it would stand out from the later values if it were kept and sent after the
    // connection opened.
    h.transport->publishPresence({{"type", "cursor"}, {"x", -1}});
    h.connect();
    h.queue.runPending();
    EXPECT_TRUE(h.socket().sent.empty()) << "presence from before ready is dropped";

    // The first value leaves at once and opens a 33 ms window. The ten that follow replace each
    // other while they wait, so only x = 10 is sent when the window ends.
    h.transport->publishPresence({{"type", "cursor"}, {"x", 0}});
    for (int x = 1; x <= 10; ++x)
        h.transport->publishPresence({{"type", "cursor"}, {"x", x}});
    h.queue.advance(32ms);
    ASSERT_EQ(h.socket().sent.size(), 1u);
    // The fallback of -2 is a value no message uses, so a missing x cannot pass for a real one.
    EXPECT_EQ(parseJson(h.socket().sent[0])->value("x", -2), 0);
    h.queue.advance(1ms);
    ASSERT_EQ(h.socket().sent.size(), 2u);
    EXPECT_EQ(parseJson(h.socket().sent[1])->value("x", -2), 10);
    // Nothing is sent twice, and the time passed stays under 3 seconds, so no ping is mixed into
    // the count.
    h.queue.advance(1000ms);
    EXPECT_EQ(h.socket().sent.size(), 2u);

    // The sender has ended: the next message goes out at once.
    h.transport->publishPresence({{"type", "cursor"}, {"x", 11}});
    EXPECT_EQ(h.socket().sent.size(), 3u);
}

// A failed send has to be treated like a broken connection whether the heartbeat or the owner
// caused it.
TEST(WorkspaceLiveTransport, FailedSendsResetAndBackOff) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> fail;
    };
    const std::vector<Case> cases = {
        {"ping", [](Harness& h) { h.queue.advance(3000ms); }},
        {"presence",
         [](Harness& h) {
             h.transport->publishPresence({{"type", "cursor"}, {"x", 1}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.connect();
        // Set only after ready, so the connection is up and the next send is the first to fail.
        h.socket().failSends = true;
        c.fail(h);
        // The fake socket reports the failure on a later turn, so the reset cannot be seen until
        // the queue has run.
        h.queue.runPending();
        EXPECT_EQ(h.socket().closeCode, WorkspaceLiveSocket::closeGoingAway);
        EXPECT_EQ(h.connectionChanges, (std::vector<bool>{true, false}));
        EXPECT_FALSE(h.transport->connected());
        // The id belonged to the closed connection and must not outlive it.
        EXPECT_FALSE(h.transport->connectionID());
        // A new socket follows within the next heartbeat plus the first back-off.
        h.queue.advance(3500ms);
        EXPECT_EQ(h.sockets.size(), 2u);
    }
}

TEST(WorkspaceLiveTransport, OnlyAPingWhileReadyResetsTheBackOff) {
    struct Case {
        const char* name;
        bool ready;
        std::chrono::milliseconds nextSocketAt;
    };
    // Two refused attempts (at 0 and 0.5 s) leave the third socket, opened at
    // 1.5 s, two back-off steps in.
    const std::vector<Case> cases = {
        // Silent from 1.5 s, given up at 13.5 s, then the third step: 2 s.
        {"opened but never ready", false, 15500ms},
        // Ready, pinged at 4.5 s, broken at 5 s, noticed at the 7.5 s heartbeat, then 0.5 s.
        {"pinged while ready", true, 8000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The refusals use up the delays of 0.5 and 1 second, so without a reset the next one is 2
        // seconds.
        h.refusalsLeft = 2;
        h.transport->start();
        h.queue.advance(1500ms);
        ASSERT_EQ(h.sockets.size(), 1u);
        if (c.ready) {
            h.socket().deliver(kReady);
            // Brings the clock to 5 seconds, just past the 4.5-second heartbeat. That ping, sent
            // while ready, is what puts the delay back to half a second.
            h.queue.advance(3500ms);
            EXPECT_EQ(h.heartbeats, 1);
            h.socket().breakConnection();
            // The break is reported at once, although the new attempt is not scheduled until the
            // next heartbeat.
            EXPECT_EQ(h.connectionChanges.back(), false);
        }
        h.queue.advance(c.nextSocketAt - h.elapsed() - 1ms);
        EXPECT_EQ(h.sockets.size(), 1u);
        h.queue.advance(1ms);
        ASSERT_EQ(h.sockets.size(), 2u);
        EXPECT_TRUE(h.socket().resumed);
    }
}

TEST(WorkspaceLiveTransport, StartIsIdempotentAndStopEndsTheRun) {
    Harness h;
    h.transport->start();
    // The second call changes nothing: one socket is made, not two.
    h.transport->start();
    h.queue.runPending();
    EXPECT_EQ(h.sockets.size(), 1u);
    // Kept to compare with the id after the restart, which must be new so that the two runs can be
    // told apart.
    Uuid firstRun = h.transport->lifecycle();
    h.socket().deliver(kReady);

    h.transport->stop();
    EXPECT_FALSE(h.transport->isRunning());
    EXPECT_EQ(h.socket().closeCode, WorkspaceLiveSocket::closeGoingAway);
    EXPECT_EQ(h.connectionChanges, (std::vector<bool>{true, false}));
    // A minute is far longer than the largest delay of 15 seconds, so a retry left over from
    // before the stop would have shown by now.
    h.queue.advance(60000ms);
    EXPECT_EQ(h.sockets.size(), 1u) << "a stopped transport makes no sockets";

    h.transport->start();
    h.queue.runPending();
    EXPECT_EQ(h.sockets.size(), 2u);
    EXPECT_NE(h.transport->lifecycle(), firstRun);
}

TEST(WorkspaceLiveTransport, ReleasedTransportStillAnswersWaitingCommits) {
    Harness h;
    h.connect();
    auto outcome = commit(h, "r1");
    // Drops the harness's own reference while a commit is waiting. Its completion must still run,
    // with the error of a lost connection, or the caller would wait forever. The close code can be
    // read because the probe belongs to the harness as well.
    h.transport.reset();
    h.queue.runPending();
    ASSERT_TRUE(outcome->result && !*outcome->result);
    EXPECT_EQ(outcome->result->error().code, kLiveConnectionLost);
    EXPECT_EQ(h.socket().closeCode, WorkspaceLiveSocket::closeGoingAway);
}
