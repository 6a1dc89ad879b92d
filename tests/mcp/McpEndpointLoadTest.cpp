#include "mcp/CoreCanvasTools.h"
#include "platform/GLibMainQueue.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/store/StoreFixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvex {
namespace {

constexpr int kClients = 32;
constexpr int kWarmUpRequests = 1'000;
constexpr int kTotalRequests = 10'000;
// Far above the few hundred kilobytes by which a run that frees what it takes
// moves the resident size; a connection's buffers or a session kept per
// request would pass it many times over 9,000 requests.
constexpr long kResidentGrowthLimit = 8L << 20;

// AddressSanitizer keeps freed memory in quarantine, so the resident size
// grows whatever the endpoint does; its own leak check covers the same ground.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeIsMeaningful = false;
#else
constexpr bool kResidentSizeIsMeaningful = true;
#endif
#else
constexpr bool kResidentSizeIsMeaningful = true;
#endif

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

struct RoundOutcome {
    std::atomic<int> answered = 0;
    std::mutex mutex;
    std::vector<std::string> failures;

    void fail(std::string what) {
        std::lock_guard lock(mutex);
        if (failures.size() < 10) failures.push_back(std::move(what));
    }
};

// One JSON-RPC exchange; a failure is anything but a 200 answer to this very
// request that the client can read whole.
void exchange(std::uint16_t port, const nlohmann::json& message, const std::optional<std::string>& session,
              RoundOutcome& outcome, std::optional<std::string>* sessionOut = nullptr) {
    std::string bytes;
    try {
        bytes = test::exchangeBytes(port, {{test::mcpPostRequest(port, message.dump(), session)}});
    } catch (const std::exception& error) {
        return outcome.fail(std::string("transport: ") + error.what());
    }
    auto response = test::parseResponse(bytes);
    if (!response || response->status != 200) return outcome.fail("status: " + bytes.substr(0, 200));
    auto body = nlohmann::json::parse(response->body, nullptr, false);
    if (!body.is_object() || body.value("id", nlohmann::json()) != message["id"] || !body.contains("result"))
        return outcome.fail("body: " + response->body.substr(0, 200));
    if (body["result"].value("isError", false))
        return outcome.fail("tool error: " + response->body.substr(0, 200));
    if (sessionOut) {
        for (const auto& [name, value] : response->headers)
            if (name == "Mcp-Session-Id") *sessionOut = value;
        if (!*sessionOut) return outcome.fail("no session");
    }
    ++outcome.answered;
}

// Every client opens a session, then sends its share of `requests` (the
// session's opening included) one connection at a time: the tool list, the
// canvas state and the starting context, in turn.
void runRound(std::uint16_t port, int requests, RoundOutcome& outcome) {
    test::serveWhile([&] {
        std::vector<std::thread> clients;
        for (int client = 0; client < kClients; ++client) {
            int share = requests / kClients + (client < requests % kClients ? 1 : 0);
            clients.emplace_back([&, client, share] {
                std::optional<std::string> session;
                exchange(port, {{"jsonrpc", "2.0"}, {"id", client}, {"method", "initialize"}, {"params", {}}},
                         std::nullopt, outcome, &session);
                for (int k = 1; k < share && session; ++k) {
                    nlohmann::json message{{"jsonrpc", "2.0"}, {"id", client * 100'000 + k}};
                    if (k % 3 == 0) {
                        message["method"] = "tools/list";
                    } else {
                        message["method"] = "tools/call";
                        message["params"] = {{"name", k % 3 == 1 ? "canvas_get_state" : "agent_bootstrap"},
                                             {"arguments", nlohmann::json::object()}};
                    }
                    exchange(port, message, session, outcome);
                }
            });
        }
        for (auto& client : clients)
            client.join();
    });
}

// Clients close as soon as they have read their answer; the server hears of
// it on a later turn of the loop.
bool settle(const McpServer& server) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.connectionCount() > 0 && std::chrono::steady_clock::now() < limit)
        g_main_context_iteration(nullptr, FALSE);
    return server.connectionCount() == 0;
}

TEST(McpEndpointLoadTest, ThirtyTwoClientsTenThousandRequestsNothingLostNothingKept) {
    GLibMainQueue queue;
    test::TestDocumentHost host;
    auto document = host.open(queue, "Load");
    for (int k = 0; k < 20; ++k)
        document->model().add(test::htmlItem("Frame " + std::to_string(k), k * 120.0, 0, 100, 80), false);
    McpServer server(queue, host, McpServerOptions{.port = 0});
    registerCoreCanvasTools(server);
    ASSERT_TRUE(server.start());

    RoundOutcome warmUp;
    runRound(server.port(), kWarmUpRequests, warmUp);
    ASSERT_TRUE(warmUp.failures.empty()) << warmUp.failures.front() << " answered " << warmUp.answered;
    ASSERT_EQ(warmUp.answered, kWarmUpRequests);
    ASSERT_TRUE(settle(server)) << server.connectionCount() << " connections still open";
    auto residentAfterWarmUp = residentBytes();

    RoundOutcome run;
    runRound(server.port(), kTotalRequests - kWarmUpRequests, run);
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    EXPECT_EQ(run.answered, kTotalRequests - kWarmUpRequests);
    EXPECT_TRUE(settle(server)) << server.connectionCount() << " connections still open";
    EXPECT_EQ(server.sessionCount(), 2u * kClients);
    auto growth = residentBytes() - residentAfterWarmUp;
    if (kResidentSizeIsMeaningful) {
        EXPECT_LT(growth, kResidentGrowthLimit) << "resident size grew by " << growth << " bytes";
    }
    RecordProperty("residentGrowthBytes", std::to_string(growth));
}

// More agents at once than the endpoint keeps connections open: the ones
// past the cap wait for a place instead of being turned away (72 of 200
// failed, answered 503 or dropped). Each connects before any sends, so all are
// waiting together.
TEST(McpEndpointLoadTest, ThreeHundredClientsConnectedAtOnceAreAllServed) {
    constexpr int kCrowd = 300;
    GLibMainQueue queue;
    test::TestDocumentHost host;
    host.open(queue, "Crowd");
    // The cap the endpoint once had, well below the crowd.
    McpConnectionLimits limits{.maxOpen = 128};
    // Every client here waits for the others before it sends; none is slow.
    limits.patience = limits.requestArrival;
    McpServer server(queue, host, McpServerOptions{.port = 0, .connections = limits});
    registerCoreCanvasTools(server);
    ASSERT_TRUE(server.start());
    auto port = server.port();

    RoundOutcome outcome;
    test::serveWhile([&] {
        std::latch connected(kCrowd);
        std::vector<std::thread> clients;
        for (int client = 0; client < kCrowd; ++client) {
            clients.emplace_back([&, client] {
                int fd = test::connectToLoopback(port);
                connected.arrive_and_wait();
                if (fd < 0) return outcome.fail("could not connect");
                timeval limit{30, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                nlohmann::json initialize{{"jsonrpc", "2.0"}, {"id", client}, {"method", "initialize"}};
                auto request = test::mcpPostRequest(port, initialize.dump());
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
                std::string received;
                char buffer[16384];
                ssize_t count = 0;
                while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    received.append(buffer, static_cast<std::size_t>(count));
                ::close(fd);
                auto response = test::parseResponse(received);
                std::optional<std::string> session;
                if (response)
                    for (const auto& [name, value] : response->headers)
                        if (name == "Mcp-Session-Id") session = value;
                if (!response || response->status != 200 || !session)
                    return outcome.fail("initialize: " + received.substr(0, 200));
                exchange(
                    port,
                    {{"jsonrpc", "2.0"},
                     {"id", client},
                     {"method", "tools/call"},
                     {"params", {{"name", "canvas_get_state"}, {"arguments", nlohmann::json::object()}}}},
                    session, outcome);
            });
        }
        for (auto& client : clients)
            client.join();
    });
    EXPECT_TRUE(outcome.failures.empty())
        << outcome.failures.size() << " failed, first: " << outcome.failures.front();
    EXPECT_EQ(outcome.answered, kCrowd);
    EXPECT_TRUE(settle(server)) << server.connectionCount() << " connections still open";
}

} // namespace
} // namespace morvex
