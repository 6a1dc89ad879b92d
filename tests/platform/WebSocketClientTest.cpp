/*
 * Drives WebSocketClient against a scripted loopback server and compares both ends of the
 * conversation. The client works on the GLib main context of the test thread, so each test opens
 * it, runs that context until an Outcome shows the awaited event, and waits for the server's
 * thread to finish before reading what it recorded. The tests go through a normal exchange,
 * protocol breaches and size limits, bad handshakes, unreachable addresses, and closing by the
 * owner or by destruction.
 */
#include "platform/WebSocketClient.h"

#include "platform/WebSocketFrames.h"
#include "tests/platform/ScriptedWebSocketServer.h"
#include "tests/support/LoopbackHttpServer.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;

namespace {

using Op = WebSocketOpcode;

// Passes no mask, since the protocol has only clients mask their frames. With final set to false,
// the message goes on in a continuation frame.
std::string serverFrame(Op opcode, std::string_view payload, bool final = true) {
    return encodeWebSocketFrame(opcode, payload, std::nullopt, final);
}

// What one client saw, collected from its handlers.
struct Outcome {
    bool opened = false;
    std::vector<WebSocketClient::Frame> frames;
    std::optional<Error> end;

    // The handlers keep a pointer to this Outcome, so it must not move or go away while one of
    // them can still run.
    WebSocketClient::Handlers handlers() {
        return {.onOpen = [this] { opened = true; },
                .onFrame = [this](WebSocketClient::Frame frame) { frames.push_back(std::move(frame)); },
                .onEnd = [this](Error error) { end = std::move(error); }};
    }
};

// The server's thread finishing is no event of the main context: a tick
// lets the loop notice it.
bool runUntilFinished(const ScriptedWebSocketServer& server) {
    guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool finished = runMainContextUntil([&] { return server.finished(); });
    // The callback always asks to be kept, so the timer would go on ticking into later tests if it
    // were not removed here.
    g_source_remove(tick);
    return finished;
}

// The code is the first two payload bytes, high byte first: 0x0F 0xA1 gives 15 * 256 + 161 = 4001.
// The casts matter because 0xA1 in a signed char would be negative and spoil the result. No close
// frame, or one without a code, gives nullopt.
std::optional<std::uint16_t> closeCodeSent(const ScriptedWebSocketServer& server) {
    for (const auto& frame : server.clientFrames())
        if (frame.opcode == 0x8 && frame.payload.size() >= 2)
            return static_cast<std::uint16_t>(static_cast<unsigned char>(frame.payload[0]) << 8 |
                                              static_cast<unsigned char>(frame.payload[1]));
    return std::nullopt;
}

} // namespace

TEST(WebSocketClient, ExchangesFramesAnswersPingsAndTheServersClose) {
    // The ping comes first and is answered without reaching onFrame. The text arrives as two
    // fragments, "hel" and "lo", and must be handed over as one frame.
    ScriptedWebSocketServer server({.frames = serverFrame(Op::ping, "p1") +
                                              serverFrame(Op::text, "hel", false) +
                                              serverFrame(Op::continuation, "lo") +
                                              serverFrame(Op::close, webSocketClosePayload(4001, "bye"))});
    WebSocketClient client;
    Outcome outcome;
    client.open({.url = server.url(), .headers = {{"Authorization", "Bearer t"}}}, outcome.handlers());
    // Sent before the main context has run, so the handshake can't be done yet; the client has to
    // accept the text and hold it back.
    ASSERT_TRUE(client.sendText("queued before the handshake"));
    ASSERT_TRUE(runMainContextUntil([&] { return outcome.end.has_value(); }));
    ASSERT_TRUE(runUntilFinished(server));

    EXPECT_TRUE(outcome.opened);
    ASSERT_EQ(outcome.frames.size(), 1u);
    EXPECT_EQ(outcome.frames[0].bytes, "hello");
    EXPECT_EQ(outcome.end->code, kWebSocketClosed);
    EXPECT_EQ(outcome.end->message, "The server closed the connection (4001: bye).");
    EXPECT_TRUE(server.request().contains("\r\nAuthorization: Bearer t\r\n"));

    std::vector<std::pair<int, std::string>> sent;
    for (const auto& frame : server.clientFrames()) {
        EXPECT_TRUE(frame.masked);
        sent.emplace_back(frame.opcode, frame.payload);
    }
    // The order is part of the check: the queued text leaves before the pong, and the closing
    // answer repeats the server's code 4001 without its reason.
    const std::vector<std::pair<int, std::string>> expected = {
        {0x1, "queued before the handshake"}, {0xA, "p1"}, {0x8, webSocketClosePayload(4001, {})}};
    EXPECT_EQ(sent, expected);
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(client.sendText("late"));
}

// Whatever the server gets wrong ends the connection with a close frame that
// says why; a message past the limit is refused as its frames arrive, never
// assembled first.
TEST(WebSocketClient, EndsWhenTheServerBreaksTheProtocolOrItsLimit) {
    const std::uint64_t limit = 1024 * 1024;
    const std::size_t chunk = 64 * 1024;
    // Encodes a whole frame and cuts its payload off again, which leaves the bare header. For 1
    // MiB that is 10 bytes announcing a payload that never comes.
    const std::string announcedOnly = [&] {
        auto frame = serverFrame(Op::continuation, std::string(limit, 'x'));
        return frame.substr(0, frame.size() - limit);
    }();
    struct Case {
        const char* label;
        ScriptedWebSocketServer::Script script;
        std::string_view code;
        std::uint16_t closeCode;
    };
    // In the first case 16 chunks of 64 KiB fill the 1 MiB limit, so the 17th goes past it. In the
    // second, 512 KiB are taken and 1 MiB more is announced; as no payload follows, the client can
    // only refuse it from the header.
    const Case cases[] = {
        {"one message sent forever",
         {.frames = serverFrame(Op::text, std::string(chunk, 'a'), false),
          .endless = serverFrame(Op::continuation, std::string(chunk, 'a'), false)},
         kWebSocketTooLarge,
         kWebSocketCloseTooBig},
        {"a header announcing more than is left, its payload never sent",
         {.frames = serverFrame(Op::binary, std::string(limit / 2, 'a'), false) + announcedOnly},
         kWebSocketTooLarge,
         kWebSocketCloseTooBig},
        {"masked server frame",
         {.frames = encodeWebSocketFrame(Op::text, "hi", WebSocketMask{1, 2, 3, 4})},
         kWebSocketClosed,
         kWebSocketCloseProtocolError},
        {"invalid UTF-8",
         {.frames = serverFrame(Op::text, "\xFF")},
         kWebSocketClosed,
         kWebSocketCloseInvalidPayload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedWebSocketServer server(c.script);
        WebSocketClient client({.maxIncomingPayloadSize = limit});
        Outcome outcome;
        client.open({.url = server.url()}, outcome.handlers());
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.end.has_value(); }));
        EXPECT_TRUE(outcome.frames.empty());
        EXPECT_EQ(outcome.end->code, c.code) << outcome.end->message;
        // The client reports its end before the server has necessarily read the close frame, so
        // the recorded frames are looked at only after the server is done.
        ASSERT_TRUE(runUntilFinished(server));
        EXPECT_TRUE(server.clientWentAway());
        EXPECT_EQ(closeCodeSent(server), c.closeCode);
    }
}

TEST(WebSocketClient, RefusesAnOpeningThatIsNotAWebSocketHandshake) {
    struct Case {
        const char* label;
        std::optional<std::string> answer;
        std::string_view code;
        std::string message = {};
    };
    // An empty answer is still an answer to the script: the server sends nothing instead of its
    // correct 101, which leaves the "silent" client waiting. The endless head never reaches a
    // blank line, so it has to be stopped by its size.
    const Case cases[] = {
        {"refused", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", kWebSocketConnectFailed,
         "The server refused the WebSocket connection (HTTP 403)."},
        {"wrong accept key",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: AAAA\r\n\r\n",
         kWebSocketConnectFailed, "The server's WebSocket accept key does not match the request."},
        {"endless head", "HTTP/1.1 101 Switching Protocols\r\nX-Filler: " + std::string(64 * 1024, 'f'),
         kWebSocketConnectFailed, "The server's answer to the WebSocket request was too long."},
        {"silent", "", kWebSocketTimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedWebSocketServer server({.answer = c.answer});
        WebSocketClient client;
        Outcome outcome;
        // Far below the server's own 10 seconds, so in the silent case it is the client that gives
        // up first and clientWentAway holds.
        client.open({.url = server.url(), .timeout = std::chrono::milliseconds(300)}, outcome.handlers());
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.end.has_value(); }));
        EXPECT_FALSE(outcome.opened);
        EXPECT_EQ(outcome.end->code, c.code);
        // An empty message in a case means that only its code is checked.
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.end->message, c.message);
        }
        ASSERT_TRUE(runUntilFinished(server));
        EXPECT_TRUE(server.clientWentAway());
    }
}

TEST(WebSocketClient, ReportsWhatItCannotReachOnALaterTurn) {
    RefusingLoopbackPort refusing;
    const std::string refusedURL = "ws://127.0.0.1:" + std::to_string(refusing.port()) + "/live";
    struct Case {
        const char* label;
        WebSocketRequest request;
        std::string_view code;
    };
    const Case cases[] = {
        {"not a WebSocket address", {.url = "ftp://127.0.0.1/live"}, kWebSocketInvalidURL},
        // Never sent, so no server can read a second header into it.
        {"header with a line break",
         {.url = refusedURL, .headers = {{"Authorization", "Bearer t\r\nHost: elsewhere"}}},
         kWebSocketConnectFailed},
        {"nobody listening", {.url = refusedURL}, kWebSocketConnectFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WebSocketClient client;
        Outcome outcome;
        client.open(c.request, outcome.handlers());
        // No handler may run inside open(), even for an address that can be refused at once;
        // callers can finish their own setup before they hear of a failure.
        EXPECT_FALSE(outcome.end) << "told on a later turn";
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.end.has_value(); }));
        EXPECT_EQ(outcome.end->code, c.code);
    }
}

// The owner's close, or the client going away, still runs the closing
// handshake: the close frame goes out and the socket is closed once the
// server answers or after a short wait. No handler runs afterwards.
TEST(WebSocketClient, ClosesWithAHandshakeEvenAfterTheClientIsGone) {
    struct Case {
        const char* label;
        bool answerClose;
        bool destroy;
        std::string closePayload;
    };
    const Case cases[] = {
        {"closed by its owner, answered", true, false, webSocketClosePayload(4000, "done")},
        {"closed by its owner, unanswered", false, false, webSocketClosePayload(4000, "done")},
        {"destroyed, unanswered", false, true, webSocketClosePayload(kWebSocketCloseGoingAway, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedWebSocketServer server({.answerClose = c.answerClose});
        // Held by pointer so that a case can destroy the client halfway through while the main
        // context goes on running.
        auto client = std::make_unique<WebSocketClient>();
        Outcome outcome;
        client->open({.url = server.url()}, outcome.handlers());
        // Waits for the handshake, so that there is an open connection on which a close frame can
        // be sent.
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.opened; }));
        if (c.destroy)
            client.reset();
        else
            client->close(4000, "done");
        ASSERT_TRUE(runUntilFinished(server));
        // In the unanswered cases the server never replies to the close frame, so this holds only
        // if the client's side stops waiting by itself before the server's 10 seconds are up.
        EXPECT_TRUE(server.clientWentAway()) << "the socket was closed";
        ASSERT_EQ(server.clientFrames().size(), 1u);
        EXPECT_EQ(server.clientFrames()[0].opcode, 0x8);
        EXPECT_EQ(server.clientFrames()[0].payload, c.closePayload);
        // An end that the owner asked for is not reported back through onEnd.
        EXPECT_FALSE(outcome.end);
        if (client) {
            EXPECT_FALSE(client->sendText("after close"));
        }
    }
}
