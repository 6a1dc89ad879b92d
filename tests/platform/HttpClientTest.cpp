/*
 * Drives an asynchronous HTTP client against servers on the loopback interface. The outcome of
 * send() comes through a completion on a later turn of the main loop, so most tests use a helper
 * that turns the loop until it is there. An answered status counts as a response, even 404 or 500,
 * while a refused URL, a refused connection, a timeout or an oversized body gives an error with
 * its own code. The closing tests destroy a client with requests still open, once from inside a
 * completion.
 */
#include "platform/HttpClient.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <optional>

using namespace morvex;
using namespace morvex::test;

namespace {

// Two levels come back: the optional is empty if no completion ran in time, and the Result inside
// tells a response from an error. Callers check both before they look further.
std::optional<Result<HttpResponse>> sendAndWait(HttpClient& client, HttpRequest request) {
    std::optional<Result<HttpResponse>> outcome;
    client.send(std::move(request), [&](Result<HttpResponse> result) { outcome = std::move(result); });
    EXPECT_FALSE(outcome) << "completions run on a later turn of the loop";
    EXPECT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
    return outcome;
}

TEST(HttpClient, GetDeliversStatusHeadersAndBodyAndSendsHeaders) {
    LoopbackHttpServer server;
    // Seven characters of JSON, a NUL byte and "tail" make 12 bytes. A body cut at the NUL would
    // have only 7.
    server.route("/index.json", {.status = 200,
                                 .contentType = "application/json",
                                 .body = std::string("{\"a\":1}\0tail", 12),
                                 .headers = {{"X-Served-By", "stand-in"}}});
    HttpClient client;
    auto outcome = sendAndWait(client, {.url = server.baseURL() + "/index.json",
                                        .headers = {{"Accept", "application/json"}, {"X-Trace", "42"}}});
    ASSERT_TRUE(outcome && *outcome) << (*outcome).error().message;
    const HttpResponse& response = **outcome;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, std::string("{\"a\":1}\0tail", 12));
    // Header names are found whatever their case: the server sent "X-Served-By".
    EXPECT_EQ(response.header("x-served-by"), "stand-in");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.header("X-Missing"), std::nullopt);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/index.json");
    EXPECT_EQ(LoopbackHttpServer::headerOf(server.requests()[0], "X-Trace"), "42");
}

TEST(HttpClient, PostSendsBodyAndContentType) {
    LoopbackHttpServer server;
    server.route("/submit", {.status = 201, .body = "made"});
    HttpClient client;
    auto outcome = sendAndWait(client, {.method = "POST",
                                        .url = server.baseURL() + "/submit",
                                        .body = R"({"name":"x"})",
                                        .contentType = "application/json"});
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->status, 201);
    EXPECT_EQ((*outcome)->body, "made");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, R"({"name":"x"})");
    EXPECT_EQ(LoopbackHttpServer::headerOf(server.requests()[0], "Content-Type"), "application/json");
}

TEST(HttpClient, EveryAnsweredStatusIsAResponse) {
    LoopbackHttpServer server;
    server.route("/error", {.status = 500, .contentType = "text/plain", .body = "Unable to index"});
    server.route("/empty", {.status = 204});
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/missing", 404, "Not found"},
        {"/error", 500, "Unable to index"},
        {"/empty", 204, ""},
    };
    // One client serves all the cases, so an error status must not spoil the requests after it.
    HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto outcome = sendAndWait(client, {.url = server.baseURL() + c.path});
        ASSERT_TRUE(outcome && *outcome);
        EXPECT_EQ((*outcome)->status, c.status);
        EXPECT_EQ((*outcome)->body, c.body);
    }
}

TEST(HttpClient, RefusesWhatIsNotAnHttpURL) {
    const std::vector<std::string> urls = {"",
                                           "index.json",
                                           "/index.json",
                                           "localhost:6006/index.json",
                                           "http://",
                                           "ftp://host/x",
                                           "file:///etc/hosts",
                                           "http:///x",
                                           "http://host:port/"};
    HttpClient client;
    for (const auto& url : urls) {
        SCOPED_TRACE("\"" + url + "\"");
        EXPECT_FALSE(isHttpURL(url));
        // The refusal also arrives through the completion on a later turn; the helper fails the
        // test if it runs inside send().
        auto outcome = sendAndWait(client, {.url = url});
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_EQ((*outcome).error().code, kHttpInvalidURL);
    }
    // Accepted forms include an upper-case scheme and an IPv6 address in brackets. These are only
    // checked, not fetched.
    for (std::string url :
         {"http://127.0.0.1:6006/index.json", "https://example.com", "HTTP://[::1]:1/a?b=c"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(isHttpURL(url));
    }
}

TEST(HttpClient, NothingListeningIsATransportError) {
    RefusingLoopbackPort port;
    HttpClient client;
    auto outcome =
        sendAndWait(client, {.url = "http://127.0.0.1:" + std::to_string(port.port()) + "/index.json"});
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ((*outcome).error().code, kHttpConnectionRefused);
    EXPECT_FALSE((*outcome).error().message.empty());
}

// Serves "/stream" as a chunked body that announces no length: `size` bytes
// in pieces of 16 KiB, each piece written only once the one before is out,
// so a client that stops reading stops the stream. Counts the pieces written.
struct ChunkedServer {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    // Set by the test before each request; a stream compares its progress with it while it runs.
    std::size_t size = 0;
    // Adds up over all requests until a test sets it back.
    int written = 0;

    ChunkedServer() {
        soup_server_add_handler(server, "/stream", &ChunkedServer::handle, this, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free port, which url() then asks for.
        EXPECT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
        if (error) g_error_free(error);
    }
    ~ChunkedServer() {
        soup_server_disconnect(server);
        g_object_unref(server);
    }
    std::string url() const {
        GSList* uris = soup_server_get_uris(server);
        int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        // The list and its URIs belong to the caller, so both are freed here, after the port has
        // been read.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return "http://127.0.0.1:" + std::to_string(port) + "/stream";
    }

    // The progress of one response. It is kept apart from the server, so each request starts again
    // at zero.
    struct Stream {
        ChunkedServer* owner;
        std::size_t sent = 0;
    };
    static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_set_encoding(soup_server_message_get_response_headers(message),
                                          SOUP_ENCODING_CHUNKED);
        auto* stream = new Stream{static_cast<ChunkedServer*>(data)};
        // Each piece that has gone out calls next() for the following one, so no more than one
        // piece is queued at a time.
        g_signal_connect(message, "wrote-chunk", G_CALLBACK(&ChunkedServer::next), stream);
        // Owned by the message: a client that goes away mid-stream ends it
        // without "finished".
        g_object_set_data_full(
            G_OBJECT(message), "morvex-stream", stream,
            +[](gpointer owned) { delete static_cast<Stream*>(owned); });
        // The signal comes only after a piece is written, so the first one has to be started by
        // hand.
        next(message, stream);
    }
    static void next(SoupServerMessage* message, Stream* stream) {
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        // Writing waits for each piece once it has written the last.
        soup_server_message_unpause(message);
        // Completing the body ends the chunked stream. A size of zero gets here on the first call
        // and sends no piece.
        if (stream->sent == stream->owner->size) return soup_message_body_complete(body);
        // The last piece takes what is left: 100,000 bytes go out as six pieces of 16,384 and one
        // of 1,696.
        std::size_t piece = std::min<std::size_t>(16 * 1024, stream->owner->size - stream->sent);
        std::string bytes(piece, 'c');
        // Copied, because the local string is gone when this function returns.
        soup_message_body_append(body, SOUP_MEMORY_COPY, bytes.data(), bytes.size());
        stream->sent += piece;
        ++stream->owner->written;
    }
};

TEST(HttpClient, ABodyPastItsLimitIsRefusedWhileItArrives) {
    // The limit is inclusive: a body of exactly this size passes and one byte more is refused,
    // whether or not its length was announced.
    constexpr std::uint64_t kLimit = 100'000;
    // Announced lengths: refused before reading; a HEAD's length is no body.
    LoopbackHttpServer server;
    server.route("/exact", {.contentType = "text/plain", .body = std::string(kLimit, 'e')});
    server.route("/over", {.contentType = "text/plain", .body = std::string(kLimit + 1, 'o')});
    HttpClient client;
    auto exact = sendAndWait(client, {.url = server.baseURL() + "/exact", .maxBodyBytes = kLimit});
    ASSERT_TRUE(exact && *exact);
    EXPECT_EQ((*exact)->body.size(), kLimit);
    auto over = sendAndWait(client, {.url = server.baseURL() + "/over", .maxBodyBytes = kLimit});
    ASSERT_TRUE(over && !*over);
    EXPECT_EQ((*over).error().code, kHttpTooLarge);
    auto head =
        sendAndWait(client, {.method = "HEAD", .url = server.baseURL() + "/over", .maxBodyBytes = kLimit});
    ASSERT_TRUE(head && *head);

    // Unannounced lengths: the limit holds while the bytes stream in.
    ChunkedServer chunked;
    for (auto size : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(size);
        chunked.size = size;
        auto outcome = sendAndWait(client, {.url = chunked.url(), .maxBodyBytes = kLimit});
        ASSERT_TRUE(outcome);
        if (size == kLimit) {
            ASSERT_TRUE(*outcome) << (*outcome).error().message;
            EXPECT_EQ((*outcome)->body, std::string(kLimit, 'c'));
        } else {
            ASSERT_FALSE(*outcome);
            EXPECT_EQ((*outcome).error().code, kHttpTooLarge);
        }
    }

    // A stream far longer than the limit is not read to its end.
    chunked.size = 512 * 1024 * 1024;
    // Drops the pieces counted for the two streams before, so the check below sees this one alone.
    chunked.written = 0;
    auto endless = sendAndWait(client, {.url = chunked.url(), .maxBodyBytes = kLimit});
    ASSERT_TRUE(endless && !*endless);
    EXPECT_EQ((*endless).error().code, kHttpTooLarge);
    // The whole stream would take 32,768 pieces, and the seventh already reaches past the limit.
    // The wide margin allows for pieces that the server wrote into socket buffers before it
    // noticed the client had stopped.
    EXPECT_LT(chunked.written, 1000) << "the client stopped reading at the limit";
}

TEST(HttpClient, ASilentServerEndsAtTheShorterOfRequestAndSessionLimits) {
    LoopbackHttpServer server;
    server.route("/slow", {.hang = true});
    struct Case {
        const char* label;
        HttpClientOptions options;
        std::chrono::milliseconds requestTimeout;
    };
    // Each case makes a different limit the short one. In the second the request would allow an
    // hour, so only the session's 50 milliseconds can end it.
    const std::vector<Case> cases = {
        {"the request's limit", {}, std::chrono::milliseconds(50)},
        {"the session's limit", {.resourceTimeout = std::chrono::milliseconds(50)}, std::chrono::hours(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new client for each case, since the session's limit is fixed when the client is made.
        HttpClient client(c.options);
        auto outcome = sendAndWait(client, {.url = server.baseURL() + "/slow", .timeout = c.requestTimeout});
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_EQ((*outcome).error().code, kHttpTimedOut);
        EXPECT_EQ((*outcome).error().message, "The request timed out.");
    }
}

TEST(HttpClient, CompletionsOfADestroyedClientNeverRun) {
    LoopbackHttpServer server;
    server.route("/index.json", {.body = "{}"});
    server.route("/slow", {.hang = true});
    int abandoned = 0;
    {
        // Three requests are pending when this client dies: one that could be answered, one that
        // hangs and one whose URL is refused. The loop has not turned in between, so even the
        // refusal is still undelivered.
        HttpClient client;
        client.send({.url = server.baseURL() + "/index.json"}, [&](Result<HttpResponse>) { ++abandoned; });
        client.send({.url = server.baseURL() + "/slow"}, [&](Result<HttpResponse>) { ++abandoned; });
        client.send({.url = "not a url"}, [&](Result<HttpResponse>) { ++abandoned; });
    }
    // A later exchange on the same loop gives every abandoned request the
    // turns in which its completion would otherwise have run.
    HttpClient other;
    auto outcome = sendAndWait(other, {.url = server.baseURL() + "/index.json"});
    ASSERT_TRUE(outcome && *outcome);
    // Not even an error may be reported, since what a completion captured may be gone along with
    // the client's owner.
    EXPECT_EQ(abandoned, 0);
}

TEST(HttpClient, ACompletionMayDestroyItsClient) {
    LoopbackHttpServer server;
    server.route("/index.json", {.body = "{}"});
    server.route("/slow", {.hang = true});
    // Held by pointer, so the completion can destroy the client while the test goes on.
    auto client = std::make_unique<HttpClient>();
    bool done = false;
    client->send({.url = server.baseURL() + "/index.json"}, [&](Result<HttpResponse> result) {
        EXPECT_TRUE(result);
        // The client dies while it is running this very completion. The next line still uses the
        // captured references, so the closure has to outlive the client, which must not touch its
        // own members afterwards.
        client.reset();
        done = true;
    });
    // Still open when the first completion destroys the client, so this one must be dropped
    // without a call.
    client->send({.url = server.baseURL() + "/slow"}, [&](Result<HttpResponse>) { ADD_FAILURE(); });
    ASSERT_TRUE(runMainContextUntil([&] { return done; }));
    EXPECT_EQ(client, nullptr);
}

} // namespace
