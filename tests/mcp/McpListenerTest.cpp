#include "platform/GLibMainQueue.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/mcp/PeerAccounts.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvex {
namespace {

using test::exchangeBytes;
using test::parseResponse;
using test::RawExchange;
using test::serveWhile;

std::string post(const std::string& body, const std::string& extraHeaders = {},
                 const std::string& contentType = "application/json") {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType + "\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kListTools = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");

// An endpoint on a free loopback port, served by this thread's main loop.
class McpListenerTest : public ::testing::Test {
  protected:
    McpListenerTest() : server(queue, host, McpServerOptions{.port = 0}) {
        host.open(queue, "Board");
        server.tools().add("canvas_clear", [this](const McpToolCall&, McpToolCompletion done) {
            ++clears;
            done(std::string("cleared"));
        });
        // Answers on a later turn of the loop, as tools that wait do.
        server.tools().add("canvas_fit_all", [this](const McpToolCall&, McpToolCompletion done) {
            queue.post([done = std::move(done)] { done(std::string("fitted")); });
        });
        EXPECT_TRUE(server.start());
    }

    std::string exchange(RawExchange raw) {
        std::string received;
        serveWhile([&] { received = exchangeBytes(server.port(), raw); });
        return received;
    }
    std::string exchange(std::string bytes) { return exchange(RawExchange{{std::move(bytes)}}); }

    void expectStillServing() {
        auto response = parseResponse(exchange(kListTools));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(nlohmann::json::parse(response->body)["result"]["tools"].size(), 52u);
    }

    GLibMainQueue queue;
    test::TestDocumentHost host;
    McpServer server;
    int clears = 0;
};

// Bytes that can never form a request are answered at once and the
// connection closed: left unanswered, each held its connection open.
TEST_F(McpListenerTest, AnswersMalformedRequestsExactlyOrNotAtAllAndKeepsServing) {
    struct Case {
        std::string name;
        std::string bytes;
        // None: the connection closes without a byte.
        std::optional<int> status;
        nlohmann::json body = nullptr;
    };
    const std::string big = std::to_string(McpHttpRequest::kMaxBodyBytes + 1);
    const nlohmann::json unreadable = {{"error", "The request could not be read."}};
    const nlohmann::json tooLarge = {
        {"error", "The request body is larger than the endpoint accepts (1 MiB)."}};
    const Case cases[] = {
        {"nothing sent", "", std::nullopt},
        {"two-word request line", "GET /mcp\r\nHost: 127.0.0.1\r\n\r\n", 400, unreadable},
        {"four-word request line", "GET /m cp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, unreadable},
        {"lines ended by LF", "GET /mcp HTTP/1.1\nHost: 127.0.0.1\n\n", std::nullopt},
        {"head that is not UTF-8", "GET /\xfe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, unreadable},
        {"post without a length", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{}", 400, unreadable},
        {"negative length", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -2\r\n\r\n{}", 400,
         unreadable},
        {"length that is not a number",
         "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2x\r\n\r\n{}", 400, unreadable},
        {"oversize length", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + big + "\r\n\r\n{}",
         413, tooLarge},
        {"ten gigabytes announced",
         "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000000\r\n\r\n{}", 413, tooLarge},
        {"chunked body",
         "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         501,
         {{"error", "Encoded request bodies are not supported; send the body with a Content-Length."}}},
        // The peer stopped sending: nobody is left to read an answer.
        {"body shorter than declared", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n\r\n{}",
         std::nullopt},
        {"not JSON",
         post("{"),
         200,
         {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}}},
        {"batch",
         post(R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"}])"),
         200,
         {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}}},
        {"unknown method",
         post(R"({"jsonrpc":"2.0","id":4,"method":"prompts/list"})"),
         200,
         {{"jsonrpc", "2.0"}, {"id", 4}, {"error", {{"code", -32601}, {"message", "Method not found"}}}}},
        {"unknown session",
         post(R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})", "Mcp-Session-Id: gone\r\n"),
         404,
         {{"jsonrpc", "2.0"},
          {"id", 5},
          {"error",
           {{"code", -32000},
            {"message", "MCP session expired. Initialize a new Morvex Desktop session."}}}}},
        {"notification", post(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"canvas_clear"}})"),
         202},
        {"foreign origin",
         post(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"canvas_clear"}})",
              "Origin: https://evil.example\r\n"),
         403,
         {{"error", "Web pages may not use this endpoint, local ones included: requests that carry an Origin "
                    "other than the endpoint's own are refused."}}},
        {"text body",
         post(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"canvas_clear"}})", {},
              "text/plain"),
         415,
         {{"error", "Send MCP requests with Content-Type: application/json."}}},
        {"event stream", "GET /mcp HTTP/1.1\r\nHost: localhost:7357\r\nAccept: text/event-stream\r\n\r\n",
         405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto received = exchange(c.bytes);
        if (!c.status) {
            EXPECT_EQ(received, "");
        } else {
            auto response = parseResponse(received);
            ASSERT_TRUE(response) << received;
            EXPECT_EQ(response->status, *c.status);
            EXPECT_EQ(response->body.empty() ? nlohmann::json() : nlohmann::json::parse(response->body),
                      c.body);
        }
        expectStillServing();
    }
    EXPECT_EQ(clears, 0);
}

TEST_F(McpListenerTest, WritesHeadsInTheirFixedOrder) {
    EXPECT_EQ(exchange(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")),
              "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: "
              "close\r\n\r\n");

    auto response = parseResponse(exchange(post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")));
    ASSERT_TRUE(response);
    ASSERT_EQ(response->headers.size(), 4u);
    EXPECT_EQ(response->headers[0],
              (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
    EXPECT_EQ(response->headers[1].first, "Mcp-Session-Id");
    EXPECT_EQ(response->headers[2].first, "Content-Length");
    EXPECT_EQ(response->headers[3], (std::pair<std::string, std::string>{"Connection", "close"}));
    EXPECT_EQ(server.sessionCount(), 1u);
}

TEST_F(McpListenerTest, AnswersARequestSentOneByteAtATimeOnce) {
    RawExchange raw;
    auto request = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"canvas_clear"}})");
    for (char byte : request)
        raw.pieces.emplace_back(1, byte);
    auto received = exchange(raw);
    auto response = parseResponse(received);
    ASSERT_TRUE(response) << received;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_EQ(clears, 1);
}

TEST_F(McpListenerTest, AnswersOnlyTheFirstOfTwoRequestsOnOneConnection) {
    auto call = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"canvas_clear"}})");
    auto received = exchange(RawExchange{{call + call}});
    ASSERT_TRUE(parseResponse(received));
    EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_EQ(clears, 1);

    // Also when the second arrives while the first is being answered.
    received = exchange(RawExchange{{call, call}, false});
    ASSERT_TRUE(parseResponse(received));
    EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_EQ(clears, 2);
}

TEST_F(McpListenerTest, WaitsForAToolThatAnswersLater) {
    auto response = parseResponse(exchange(
        post(R"({"jsonrpc":"2.0","id":"f","method":"tools/call","params":{"name":"canvas_fit_all"}})")));
    ASSERT_TRUE(response);
    EXPECT_EQ(nlohmann::json::parse(response->body)["result"]["content"][0]["text"], "fitted");
}

// Whatever the main loop does next (a canvas pass after an opening, a
// frame) must not stand between an agent and an answer already given.
TEST_F(McpListenerTest, AnAnswerGivenReachesTheAgentWhileTheLoopIsHeldRightAfter) {
    std::atomic<bool> received = false;
    bool heldUntilReceived = false;
    server.tools().add("canvas_history", [&](const McpToolCall&, McpToolCompletion done) {
        done(std::string("answered"));
        // The loop stays busy here until the agent has its answer, or gives up.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!received && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        heldUntilReceived = received;
    });
    std::string answer;
    serveWhile([&] {
        answer =
            exchangeBytes(server.port(), RawExchange{{post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                                           R"("params":{"name":"canvas_history"}})")}});
        received = true;
    });
    auto response = parseResponse(answer);
    ASSERT_TRUE(response) << answer;
    EXPECT_EQ(nlohmann::json::parse(response->body)["result"]["content"][0]["text"], "answered");
    EXPECT_TRUE(heldUntilReceived);
}

TEST_F(McpListenerTest, RefusesAHeadThatNeverEnds) {
    std::string endless(McpHttpRequestReader::kMaxHeadBytes + 4096, 'a');
    auto response = parseResponse(exchange(RawExchange{{"GET /", endless}, false}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 431);
    expectStillServing();
}

// Loopback reaches every account of this computer: another user could open,
// save and export files as the person running Morvex.
TEST_F(McpListenerTest, ServesOnlyConnectionsOpenedByItsOwnUser) {
    if (!test::canOpenSocketsAsAnotherUser()) GTEST_SKIP() << "only root opens sockets as another user";
    auto call = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"canvas_clear"}})");
    std::string received;
    serveWhile([&] {
        int fd = test::socketOwnedBy(test::kOtherUser, AF_INET);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::send(fd, call.data(), call.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char buffer[4096];
            ssize_t count = 0;
            while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                received.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(fd);
    });
    auto refused = parseResponse(received);
    ASSERT_TRUE(refused) << received;
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(nlohmann::json::parse(refused->body),
              (nlohmann::json{
                  {"error",
                   "This endpoint serves only programs run by the user who runs Morvex on this computer."}}));
    EXPECT_EQ(clears, 0);

    auto served = parseResponse(exchange(call));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(clears, 1);
}

TEST(McpServerLifetimeTest, ClosingTheServerClosesItsConnections) {
    GLibMainQueue queue;
    test::TestDocumentHost host;
    host.open(queue, "Board");
    auto server = std::make_unique<McpServer>(queue, host, McpServerOptions{.port = 0});
    ASSERT_TRUE(server->start());
    auto port = server->port();

    std::atomic<bool> sent = false;
    std::atomic<bool> done = false;
    std::string received = "unset";
    std::thread client([&] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::send(fd, "POST /mcp HTTP/1.1\r\n", 20, MSG_NOSIGNAL);
            sent = true;
            g_main_context_wakeup(nullptr);
            char buffer[64];
            auto count = ::recv(fd, buffer, sizeof buffer, 0);
            received = count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
        }
        ::close(fd);
        done = true;
        g_main_context_wakeup(nullptr);
    });
    while (!sent && !done)
        g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
    server.reset();
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    client.join();
    EXPECT_EQ(received, "");
}

TEST(McpServerStartTest, ReportsAPortThatIsAlreadyTaken) {
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    auto port = ntohs(address.sin_port);

    GLibMainQueue queue;
    test::TestDocumentHost host;
    McpServer server(queue, host, McpServerOptions{.port = port});
    EXPECT_EQ(server.state(), McpServer::State::notStarted);
    auto started = server.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(server.state(), McpServer::State::failed);
    ASSERT_TRUE(server.lastError());
    EXPECT_NE(server.lastError()->message.find("127.0.0.1:" + std::to_string(port)), std::string::npos);
    ::close(holder);

    // Once the port is free again, starting succeeds.
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.state(), McpServer::State::listening);
    EXPECT_FALSE(server.lastError());
    EXPECT_EQ(server.port(), port);
}

std::optional<std::string> sessionOf(const test::ParsedResponse& response) {
    for (const auto& [name, value] : response.headers)
        if (name == "Mcp-Session-Id") return value;
    return std::nullopt;
}

// An agent started beside the application waited until the whole window had
// been built for its handshake. Listening answers it without the main loop,
// which does not run while the application builds its window; the session
// acts for the tab active once launching is done (a tab restored meanwhile),
// as one opened just after would, though the loop turned in between.
TEST(McpServerStartTest, AnswersTheHandshakeWhileLaunchingAndPinsItsTabOnceStarted) {
    GLibMainQueue queue;
    test::TestDocumentHost host;
    host.open(queue, "Blank");
    McpServer server(queue, host, McpServerOptions{.port = 0});
    std::vector<McpDocument*> cleared;
    server.tools().add("canvas_clear", [&](const McpToolCall& call, McpToolCompletion done) {
        cleared.push_back(call.document.get());
        done(std::string("cleared"));
    });
    ASSERT_TRUE(server.listen());

    auto initialized = parseResponse(exchangeBytes(
        server.port(), RawExchange{{post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")}}));
    ASSERT_TRUE(initialized);
    ASSERT_EQ(initialized->status, 200);
    EXPECT_EQ(nlohmann::json::parse(initialized->body)["result"]["serverInfo"]["name"], "morvex-desktop");
    auto session = sessionOf(*initialized);
    ASSERT_TRUE(session);
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);

    auto restored = host.open(queue, "Restored");
    ASSERT_TRUE(server.start());
    std::string answer;
    serveWhile([&] {
        answer = exchangeBytes(
            server.port(),
            RawExchange{
                {post(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"canvas_clear"}})",
                      "Mcp-Session-Id: " + *session + "\r\n")}});
    });
    auto called = parseResponse(answer);
    ASSERT_TRUE(called) << answer;
    EXPECT_EQ(nlohmann::json::parse(called->body)["result"]["content"][0]["text"], "cleared");
    EXPECT_EQ(cleared, (std::vector<McpDocument*>{restored.get()}));
}

// Runs the main context until `done` holds; false when it still does not
// after a long while, which only keeps a fault from hanging the test.
bool runMainLoopUntil(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

// Whether the endpoint has closed its end: a read finds the end of the stream.
bool closedByEndpoint(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Whether the endpoint has let the connection go, resetting it or not.
bool endedByEndpoint(int fd) {
    char byte = 0;
    auto count = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Waits, without the main loop, until the endpoint closes `fd` or answers
// on it; true when it closed without a byte.
bool waitForClose(int fd) {
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) == 0;
}

// An endpoint with limits of the test's choosing, over real sockets.
class McpConnectionLimitsTest : public ::testing::Test {
  protected:
    void start(McpConnectionLimits limits) {
        host.open(queue, "Board");
        server = std::make_unique<McpServer>(queue, host, McpServerOptions{.port = 0, .connections = limits});
        // Holds its answer until the test releases it, as a tool that waits does.
        server->tools().add("canvas_fit_all", [this](const McpToolCall&, McpToolCompletion done) {
            held.push_back(std::move(done));
        });
        ASSERT_TRUE(server->start());
    }
    ~McpConnectionLimitsTest() override {
        for (int fd : peers)
            ::close(fd);
    }

    // A peer that has sent the start of a request and is still sending.
    int openSlowPeer() {
        int fd = test::connectToLoopback(server->port());
        ::send(fd, "POST /mcp HTTP/1.1\r\n", 20, MSG_NOSIGNAL);
        peers.push_back(fd);
        return fd;
    }
    std::optional<test::ParsedResponse> exchange(const std::string& bytes) {
        std::string received;
        serveWhile([&] { received = exchangeBytes(server->port(), RawExchange{{bytes}}); });
        return parseResponse(received);
    }

    GLibMainQueue queue;
    test::TestDocumentHost host;
    std::unique_ptr<McpServer> server;
    std::vector<McpToolCompletion> held;
    std::vector<int> peers;
};

// A peer that sent a byte now and then kept its connection for good: each
// byte put the time it was allowed off again. The main loop does not run
// here: letting the peer go is the connection thread's own work.
TEST_F(McpConnectionLimitsTest, APeerThatTricklesItsRequestIsLetGoWithoutTheMainLoop) {
    using namespace std::chrono_literals;
    start({.requestArrival = 300ms});
    int fd = openSlowPeer();
    bool closed = false;
    // Far more bytes than time allows; the head never ends, so only the deadline can close it.
    for (int k = 0; k < 2'000 && !closed; ++k) {
        ::send(fd, "a", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(10ms);
        closed = endedByEndpoint(fd);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(runMainLoopUntil([&] { return server->connectionCount() == 0; }));
}

// Peers that open connections and send part of a request filled every place,
// and every agent after them was answered 503 for as long as they kept them.
TEST_F(McpConnectionLimitsTest, ABehavingClientIsServedWhileSlowPeersHoldEveryPlace) {
    using namespace std::chrono_literals;
    start({.maxOpen = 4});
    for (int k = 0; k < 4; ++k)
        openSlowPeer();
    ASSERT_TRUE(runMainLoopUntil([&] { return server->connectionCount() == 4; }));

    auto initialized = exchange(post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"));
    ASSERT_TRUE(initialized);
    ASSERT_EQ(initialized->status, 200);
    auto session = sessionOf(*initialized).value_or("");
    auto listed = exchange(
        post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", "Mcp-Session-Id: " + session + "\r\n"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200);
    EXPECT_EQ(nlohmann::json::parse(listed->body)["result"]["tools"].size(), 52u);

    // The peer that waited longest made room; the place stayed free for the second request.
    EXPECT_TRUE(waitForClose(peers[0]));
    const bool closed[] = {true, false, false, false};
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(closedByEndpoint(peers[k]), closed[k]) << "peer " << k;
}

// Connections are served on more than one thread once the cap is large. Each
// thread held its own share of the cap, so one whose share was full let
// overdue peers go while the endpoint as a whole still had room.
TEST_F(McpConnectionLimitsTest, PeersBelowTheCapAreNeverLetGoWhicheverThreadHoldsThem) {
    using namespace std::chrono_literals;
    constexpr int kPeers = 127;
    start({.maxOpen = 128, .patienceWhenBegun = 0ms});
    for (int k = 0; k < kPeers; ++k)
        openSlowPeer();
    ASSERT_TRUE(runMainLoopUntil([&] { return server->connectionCount() == kPeers; }));

    auto listed = exchange(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200);
    int letGo = 0;
    for (int fd : peers)
        letGo += endedByEndpoint(fd) ? 1 : 0;
    EXPECT_EQ(letGo, 0);
}

// Requests being answered are never dropped for a newcomer, and the newcomer
// past the cap is not turned away either: it waits for a place.
TEST_F(McpConnectionLimitsTest, AConnectionPastTheCapOfRequestsInHandIsServedOnceAPlaceFrees) {
    start({.maxOpen = 2});
    auto fitAll =
        post(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"canvas_fit_all"}})");
    for (int k = 0; k < 2; ++k) {
        int fd = test::connectToLoopback(server->port());
        ::send(fd, fitAll.data(), fitAll.size(), MSG_NOSIGNAL);
        peers.push_back(fd);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return held.size() == 2; }));

    // Connected by the system, not accepted yet.
    int newcomer = test::connectToLoopback(server->port());
    ::send(newcomer, kListTools.data(), kListTools.size(), MSG_NOSIGNAL);
    for (auto& done : held)
        done(std::string("fitted"));
    auto readAnswer = [](int fd) {
        std::string received;
        char buffer[4096];
        ssize_t count = 0;
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, static_cast<std::size_t>(count));
        ::shutdown(fd, SHUT_WR);
        return parseResponse(received);
    };
    for (int fd : peers) {
        auto answered = readAnswer(fd);
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->status, 200);
    }
    auto response = readAnswer(newcomer);
    ::close(newcomer);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(nlohmann::json::parse(response->body)["result"]["tools"].size(), 52u);
}

} // namespace
} // namespace morvex
