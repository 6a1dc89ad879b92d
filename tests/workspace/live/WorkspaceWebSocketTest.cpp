/*
 * Runs the live WebSocket client against real servers on loopback, with client and server
 * callbacks driven by the GLib main context. Each test opens a socket with resume, then turns the
 * main context until frames or a failure arrive, and checks what both ends saw. The first test
 * follows one connection from handshake to cancel; the other two probe the size limit, once with a
 * single message and once with a message split into frames. The callbacks write into locals of the
 * test, so nothing is seen until the context has been turned.
 */
#include "workspace/live/WorkspaceWebSocket.h"

#include "platform/GLibMainQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/workspace/live/FragmentingLiveServer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

using namespace morvex;
using namespace morvex::test;

namespace {

// A workspace server's live endpoint on loopback: it records the request
// headers and what it receives, and answers "hello" with a text frame larger
// than libsoup's default incoming limit and a small binary frame.
struct LiveEndpoint {
    // The endpoint keeps its own reference to one connection, so each test builds a new endpoint
    // for each socket it opens.
    SoupServer* server = soup_server_new(nullptr, nullptr);
    SoupWebsocketConnection* connection = nullptr;
    std::string authorization;
    std::string protocol;
    std::vector<std::string> received;
    // Empty until the connection has closed, which lets a test wait for the close and then look at
    // the code.
    std::optional<int> closeCode;
    std::string bigFrame = std::string(300 * 1024, 'x');

    LiveEndpoint() {
        soup_server_add_websocket_handler(server, "/documents/live", nullptr, nullptr, &LiveEndpoint::accept,
                                          this, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free port, so tests running side by side don't collide;
        // url() reads the chosen port back.
        EXPECT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
        if (error) g_error_free(error);
    }
    ~LiveEndpoint() {
        if (connection) {
            // The handlers carry a plain pointer to this object. They must go before the reference
            // is dropped, since libsoup may keep the connection alive longer and would then call
            // into a destroyed endpoint.
            g_signal_handlers_disconnect_by_data(connection, this);
            g_object_unref(connection);
        }
        soup_server_disconnect(server);
        g_object_unref(server);
    }

    std::string url() const {
        GSList* uris = soup_server_get_uris(server);
        int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        // The caller owns both the list and the URIs in it, so both are released, and only after
        // the port has been read.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return "ws://127.0.0.1:" + std::to_string(port) + "/documents/live";
    }

    static void accept(SoupServer*, SoupServerMessage* message, const char*,
                       SoupWebsocketConnection* connection, gpointer data) {
        auto* self = static_cast<LiveEndpoint*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        if (const char* value = soup_message_headers_get_one(headers, "Authorization"))
            self->authorization = value;
        if (const char* value = soup_message_headers_get_one(headers, "X-Morvex-Live-Protocol"))
            self->protocol = value;
        // The handler is only lent the connection. The extra reference keeps it alive after this
        // call returns, and the destructor gives it back.
        self->connection = SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection));
        g_signal_connect(connection, "message", G_CALLBACK(&LiveEndpoint::onMessage), self);
        g_signal_connect(connection, "closed", G_CALLBACK(&LiveEndpoint::onClosed), self);
    }

    static void onMessage(SoupWebsocketConnection* connection, gint, GBytes* message, gpointer data) {
        auto* self = static_cast<LiveEndpoint*>(data);
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        // The bytes carry no terminating null, so the size has to be passed along.
        self->received.emplace_back(bytes, size);
        // "size:<n>" asks for one text message of n bytes.
        if (self->received.back().starts_with("size:")) {
            // For "size:10000000" the text after the first five characters is the number, giving
            // that many letters. They are ASCII, so characters and bytes count the same.
            std::string text(std::stoull(self->received.back().substr(5)), 's');
            soup_websocket_connection_send_text(connection, text.c_str());
            return;
        }
        // Other text is recorded and gets no answer.
        if (self->received.back() != "hello") return;
        soup_websocket_connection_send_text(connection, self->bigFrame.c_str());
        // The length is explicit because binary data has no terminator: {"type":"pong"} is 15
        // bytes.
        soup_websocket_connection_send_binary(connection, "{\"type\":\"pong\"}", 15);
    }

    static void onClosed(SoupWebsocketConnection* connection, gpointer data) {
        static_cast<LiveEndpoint*>(data)->closeCode = soup_websocket_connection_get_close_code(connection);
    }
};

} // namespace

TEST(WorkspaceWebSocket, ExchangesWholeFramesWithALoopbackServer) {
    LiveEndpoint endpoint;
    GLibMainQueue queue;
    WorkspaceWebSocket socket(
        queue, {.url = endpoint.url(),
                .headers = {{"Authorization", "Bearer token-1"}, {"X-Morvex-Live-Protocol", "2"}},
                .timeout = std::chrono::milliseconds(60'000)});
    std::vector<WorkspaceLiveSocket::Message> frames;
    std::optional<Error> failure;
    // The outer optional tells whether the completion has run, the inner result whether the send
    // worked.
    std::optional<Result<void>> sent;
    socket.resume(
        {.onMessage = [&](WorkspaceLiveSocket::Message message) { frames.push_back(std::move(message)); },
         .onFailure = [&](Error error) { failure = std::move(error); }});
    // Sent while the handshake is still running: it waits for it.
    socket.send("hello", [&](Result<void> result) { sent = result; });
    EXPECT_FALSE(sent) << "completions run on a later turn";

    // Waiting for a failure as well ends the wait early, and the next line can then show its
    // message instead of a bare timeout.
    ASSERT_TRUE(runMainContextUntil([&] { return frames.size() == 2 || failure; }));
    ASSERT_FALSE(failure) << failure->message;
    ASSERT_TRUE(sent && *sent);
    EXPECT_EQ(endpoint.authorization, "Bearer token-1");
    EXPECT_EQ(endpoint.protocol, "2");
    EXPECT_EQ(endpoint.received, std::vector<std::string>{"hello"});
    EXPECT_EQ(frames[0].kind, WorkspaceLiveSocket::Message::Kind::text);
    // The big frame is 300 * 1024 = 307200 bytes. Sizes are compared first, and the contents
    // through a plain true or false, so a mismatch doesn't print the whole frame.
    EXPECT_EQ(frames[0].bytes.size(), endpoint.bigFrame.size());
    EXPECT_TRUE(frames[0].bytes == endpoint.bigFrame);
    EXPECT_EQ(frames[1].kind, WorkspaceLiveSocket::Message::Kind::data);
    EXPECT_EQ(frames[1].bytes, R"({"type":"pong"})");

    socket.cancel(WorkspaceLiveSocket::closeGoingAway);
    ASSERT_TRUE(runMainContextUntil([&] { return endpoint.closeCode.has_value(); }));
    // The code given to cancel must reach the server; 1001 is the standard WebSocket code for
    // going away.
    EXPECT_EQ(endpoint.closeCode, 1001);
    EXPECT_FALSE(failure) << "a cancelled socket reports nothing";
    std::optional<Result<void>> late;
    socket.send("after", [&](Result<void> result) { late = result; });
    // Runs whatever is already pending without blocking, so a completion queued by mistake would
    // show up before the check below.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(late) << "nothing runs after cancel";
}

namespace {

TEST(WorkspaceWebSocket, AMessageLongerThanAWholeCanvasStateEndsTheConnection) {
    const auto limit = WorkspaceLimits::documentBytes;
    // Tries the last accepted size and the first refused one, 10000000 and 10000001 bytes, each on
    // a connection of its own.
    for (auto size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        LiveEndpoint endpoint;
        GLibMainQueue queue;
        WorkspaceWebSocket socket(queue, {.url = endpoint.url()});
        std::vector<WorkspaceLiveSocket::Message> frames;
        std::optional<Error> failure;
        socket.resume(
            {.onMessage = [&](WorkspaceLiveSocket::Message message) { frames.push_back(std::move(message)); },
             .onFailure = [&](Error error) { failure = std::move(error); }});
        // The request itself is short; only the answer is near the limit. Its completion is
        // ignored because the outcome shows in the frames or the failure.
        socket.send("size:" + std::to_string(size), [](Result<void>) {});

        ASSERT_TRUE(runMainContextUntil([&] { return !frames.empty() || failure; }));
        if (size == limit) {
            ASSERT_FALSE(failure) << failure->message;
            EXPECT_EQ(frames[0].bytes.size(), limit);
            continue;
        }
        // An oversized message is dropped whole: no shortened frame may be delivered beside the
        // failure.
        EXPECT_TRUE(frames.empty());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, kWebSocketTooLarge);
        EXPECT_EQ(failure->message,
                  "The server sent a live message longer than the 10000000 bytes accepted.");
        // The client reports its failure before the server need have seen the close, so the
        // context has to be turned again.
        ASSERT_TRUE(runMainContextUntil([&] { return endpoint.closeCode.has_value(); }))
            << "the connection is closed";
    }
}

// A message cut into frames each under the limit counts whole: past the
// limit in total it is refused like a single long frame.
TEST(WorkspaceWebSocket, AMessageOfManyFramesCountsWhole) {
    const std::size_t part = 4'000'000;
    struct Case {
        const char* label;
        std::vector<std::size_t> frames;
        bool refused;
    };
    // Two parts make 8000000 bytes, so the third frame is 2000000 at the limit and 2000001 one
    // past it. The last row sends 101 * 100000 = 10100000 bytes, where no single frame comes near
    // the limit.
    const Case cases[] = {
        {"at the limit", {part, part, WorkspaceLimits::documentBytes - 2 * part}, false},
        {"one byte over", {part, part, WorkspaceLimits::documentBytes - 2 * part + 1}, true},
        {"many small frames over", std::vector<std::size_t>(101, 100'000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::FragmentingLiveServer endpoint(c.frames);
        GLibMainQueue queue;
        WorkspaceWebSocket socket(queue, {.url = endpoint.url()});
        std::vector<WorkspaceLiveSocket::Message> frames;
        std::optional<Error> failure;
        socket.resume(
            {.onMessage = [&](WorkspaceLiveSocket::Message message) { frames.push_back(std::move(message)); },
             .onFailure = [&](Error error) { failure = std::move(error); }});
        ASSERT_TRUE(runMainContextUntil([&] { return !frames.empty() || failure; }));
        if (!c.refused) {
            ASSERT_FALSE(failure) << failure->message;
            // The accepted frames arrive joined as one message of the full size.
            EXPECT_EQ(frames[0].bytes.size(), WorkspaceLimits::documentBytes);
            // An accepted message leaves the connection open, so the test ends it here; after a
            // refusal the client has closed it already.
            socket.cancel(WorkspaceLiveSocket::closeGoingAway);
            continue;
        }
        EXPECT_TRUE(frames.empty());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, kWebSocketTooLarge);
        EXPECT_EQ(failure->message,
                  "The server sent a live message longer than the 10000000 bytes accepted.");
        // The server is joined first, so its close code is read after it has finished. 1009 is the
        // standard code for a message too big to process.
        endpoint.join();
        EXPECT_EQ(endpoint.closeCode(), 1009) << "closed as too big";
    }
}

} // namespace
