// How long a new agent waits for "initialize" and "tools/list" while many
// slow peers hold connections to the MCP endpoint, each having sent the
// start of a request and trickling the rest.
//
// Usage: morvex-mcp-slow-clients-bench [slow peers, 1000] [rounds, 20]

#include "mcp/McpServer.h"
#include "platform/GLibMainQueue.h"
#include "tests/mcp/LoopbackClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace morvex;

namespace {

using Clock = std::chrono::steady_clock;

// Neither request needs a document.
class NoDocuments : public McpDocumentHost {
  public:
    std::vector<std::shared_ptr<McpDocument>> openDocuments() override { return {}; }
    std::shared_ptr<McpDocument> activeDocument() override { return nullptr; }
};

// Leaves out the blank line that ends the headers, so the request stays incomplete. The caller
// closes the returned descriptor; -1 means the connection failed.
int openSlowPeer(std::uint16_t port) {
    int fd = test::connectToLoopback(port);
    if (fd < 0) return -1;
    ::send(fd, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n", 37, MSG_NOSIGNAL);
    return fd;
}

// A status of 0 means the exchange threw or its answer could not be parsed.
struct Reply {
    int status = 0;
    std::optional<std::string> session;
};

// Makes one exchange per call; only the session id, handed back in by the caller, ties two calls
// together.
Reply post(std::uint16_t port, const std::string& body, const std::optional<std::string>& session) {
    Reply reply;
    std::string received;
    try {
        received = test::exchangeBytes(port, {{test::mcpPostRequest(port, body, session)}});
    } catch (const std::exception&) {
        return reply;
    }
    if (auto response = test::parseResponse(received)) {
        reply.status = response->status;
        for (const auto& [name, value] : response->headers)
            if (name == "Mcp-Session-Id") reply.session = value;
    }
    return reply;
}

} // namespace

int main(int argc, char** argv) {
    int slowPeers = argc > 1 ? std::atoi(argv[1]) : 1000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    if (slowPeers < 0 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [slow peers] [rounds]\n", argv[0]);
        return 2;
    }
    // The peers' sockets and the endpoint's share this process.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // A process may raise its soft limit up to the hard one without privileges. Each connection
    // takes two descriptors here, so 1000 peers need about 2000.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    GLibMainQueue queue;
    NoDocuments host;
    McpServer endpoint(queue, host, McpServerOptions{.port = 0});
    if (!endpoint.start()) return 1;
    // Port 0 lets the system choose a free port, so the number is read only after the start.
    auto port = endpoint.port();

    std::vector<int> peers;
    test::serveWhile([&] {
        // Peers that fail to connect are left out, so the count printed later can be below the one
        // asked for.
        for (int k = 0; k < slowPeers; ++k)
            if (int fd = openSlowPeer(port); fd >= 0) peers.push_back(fd);
        // A first trickle, as such peers send now and then.
        for (int fd : peers)
            ::send(fd, "X", 1, MSG_NOSIGNAL);
    });

    std::vector<double> took;
    std::map<std::string, int> outcomes;
    test::serveWhile([&] {
        for (int round = 0; round < rounds; ++round) {
            // One sample spans both exchanges, connecting included, since the second needs the
            // session from the first.
            auto began = Clock::now();
            auto initialized = post(
                port,
                R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
                std::nullopt);
            auto listed =
                post(port, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", initialized.session);
            took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            // Rounds are grouped by their pair of statuses, such as "200 + 200"; a failed exchange
            // shows as 0, and its round's time still counts.
            ++outcomes[std::to_string(initialized.status) + " + " + std::to_string(listed.status)];
        }
    });
    int stillOpen = 0;
    for (int fd : peers) {
        char byte = 0;
        // MSG_DONTWAIT keeps a silent open connection from blocking: it gives -1 at once, while an
        // orderly close gives 0 and a waiting byte gives 1.
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) < 0) ++stillOpen;
        ::close(fd);
    }

    std::ranges::sort(took);
    std::printf("%d slow peers connected, %d still held by the endpoint afterwards\n",
                static_cast<int>(peers.size()), stillOpen);
    for (const auto& [statuses, count] : outcomes)
        std::printf("initialize + tools/list answered %s: %d of %d rounds\n", statuses.c_str(), count,
                    rounds);
    // With 20 rounds the p50 is index 10, the eleventh smallest; at least one round is ensured by
    // the argument check.
    std::printf("both answers within: p50 %.3f ms, max %.3f ms\n", took[took.size() / 2], took.back());
    return 0;
}
