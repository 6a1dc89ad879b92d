#include "platform/HttpClient.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>
#include <optional>

using namespace morvex;
using namespace morvex::test;

namespace {

std::optional<Result<HttpResponse>> sendAndWait(HttpClient& client, HttpRequest request) {
    std::optional<Result<HttpResponse>> outcome;
    client.send(std::move(request), [&](Result<HttpResponse> result) { outcome = std::move(result); });
    EXPECT_FALSE(outcome) << "completions run on a later turn of the loop";
    EXPECT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
    return outcome;
}

TEST(HttpClient, GetDeliversStatusHeadersAndBodyAndSendsHeaders) {
    LoopbackHttpServer server;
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
        auto outcome = sendAndWait(client, {.url = url});
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_EQ((*outcome).error().code, kHttpInvalidURL);
    }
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

TEST(HttpClient, ASilentServerEndsAtTheShorterOfRequestAndSessionLimits) {
    LoopbackHttpServer server;
    server.route("/slow", {.hang = true});
    struct Case {
        const char* label;
        HttpClientOptions options;
        std::chrono::milliseconds requestTimeout;
    };
    const std::vector<Case> cases = {
        {"the request's limit", {}, std::chrono::milliseconds(50)},
        {"the session's limit", {.resourceTimeout = std::chrono::milliseconds(50)}, std::chrono::hours(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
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
    EXPECT_EQ(abandoned, 0);
}

TEST(HttpClient, ACompletionMayDestroyItsClient) {
    LoopbackHttpServer server;
    server.route("/index.json", {.body = "{}"});
    server.route("/slow", {.hang = true});
    auto client = std::make_unique<HttpClient>();
    bool done = false;
    client->send({.url = server.baseURL() + "/index.json"}, [&](Result<HttpResponse> result) {
        EXPECT_TRUE(result);
        client.reset();
        done = true;
    });
    client->send({.url = server.baseURL() + "/slow"}, [&](Result<HttpResponse>) { ADD_FAILURE(); });
    ASSERT_TRUE(runMainContextUntil([&] { return done; }));
    EXPECT_EQ(client, nullptr);
}

} // namespace
