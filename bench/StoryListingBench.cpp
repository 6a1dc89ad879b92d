// A large catalog's story listing as an agent asks for it from the running
// application: a project whose Storybook (a stand-in serving its index)
// lists 20,000 stories, connected over the endpoint, then searched by many
// agents at once. Beside it, the official TypeScript SDK's Streamable HTTP
// server filtering the same index in plain JavaScript.
//
// Prints, from one run: how long workspace_connect plus the first full
// listing took, and for each server the searches answered per second, p50
// and p99 (ms), and Morvex's ratio to the SDK. Both servers get one request
// per connection; the SDK's clients keep the session their initialize made.
//
// Needs Xvfb, dbus-run-session, node and tests/peers/install.sh run once;
// port 7357 must be free: `xvfb-run -a build/bench/morvex-story-listing-bench
// [seconds] [clients]`.

#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/GeneratedDocument.h"
#include "bench/GeneratedStoryIndex.h"
#include "bench/McpRequests.h"
#include "bench/RequestFigures.h"
#include "bench/SdkReferenceServer.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/support/LoopbackHttpServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace morvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStories = 20'000;
constexpr std::uint16_t kMorvexPort = 7357;
const nlohmann::json kSearch = {{"query", "story 1"}, {"limit", 100}};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using Figures = bench::RequestFigures;

std::string toolCall(const nlohmann::json& arguments) {
    return bench::toolCallRequest(2, "storybook_list_stories", arguments).dump();
}

// Whether `bytes` is an answer carrying 100 listed stories.
bool listsAPage(const std::string& bytes) {
    // Node names its headers in lower case; the server closes after the body.
    auto headEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 200 ") || headEnd == std::string::npos) return false;
    auto body = nlohmann::json::parse(bytes.substr(headEnd + 4), nullptr, false);
    if (!body.contains("result") || body["result"].value("isError", false)) return false;
    auto text = body["result"]["content"][0].value("text", std::string());
    auto listing = nlohmann::json::parse(text, nullptr, false);
    return listing.is_object() && listing["stories"].size() == 100;
}

// `clients` agents searching flat out for `span`, one request per connection;
// `session` makes each agent's session first (none for Morvex's sessionless calls).
Figures searchFlatOut(std::uint16_t port, int clients, std::chrono::seconds span,
                      const std::function<std::optional<std::string>()>& session) {
    std::vector<std::vector<double>> waits(static_cast<std::size_t>(clients));
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    auto start = Clock::now();
    auto end = start + span;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            auto id = session();
            auto request = test::mcpPostRequest(port, toolCall(kSearch), id);
            while (Clock::now() < end) {
                auto sent = Clock::now();
                auto bytes = test::exchangeBytes(port, {.pieces = {request}, .halfClose = false});
                if (!listsAPage(bytes)) {
                    ++failed;
                    continue;
                }
                waits[static_cast<std::size_t>(client)].push_back(millisecondsSince(sent));
            }
        });
    for (auto& thread : threads)
        thread.join();
    return bench::requestFigures(waits, failed, std::chrono::duration<double>(Clock::now() - start).count());
}

// The SDK server over the index in `indexFile`; ends with this.
class SdkListingServer {
  public:
    static std::unique_ptr<SdkListingServer> start(const fs::path& indexFile) {
        auto server = bench::SdkReferenceServer::start("sdk-story-listing-server.mjs", indexFile);
        if (!server) return nullptr;
        return std::unique_ptr<SdkListingServer>(new SdkListingServer(std::move(server)));
    }
    // A session of its own, as an SDK client's initialize makes it.
    std::optional<std::string> session() const {
        auto initialize = bench::initializeRequest(1, "2025-03-26");
        auto response = test::parseResponse(test::exchangeBytes(
            port, {.pieces = {test::mcpPostRequest(port, initialize.dump())}, .halfClose = false}));
        if (!response) return std::nullopt;
        for (const auto& [name, value] : response->headers)
            if (g_ascii_strcasecmp(name.c_str(), "mcp-session-id") == 0) return value;
        return std::nullopt;
    }
    std::uint16_t port = 0;

  private:
    explicit SdkListingServer(std::unique_ptr<bench::SdkReferenceServer> server)
        : port(server->port()), m_server(std::move(server)) {}
    std::unique_ptr<bench::SdkReferenceServer> m_server;
};

void printRow(const char* server, const Figures& figures) {
    std::printf("%-8s %9d %7d %9.0f %8.2f %8.2f\n", server, figures.answered, figures.failed,
                figures.perSecond(), figures.p50, figures.p99);
}

} // namespace

int main(int argc, char** argv) {
    auto span = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    int clients = argc > 2 ? std::atoi(argv[2]) : 8;
    if (!bench::endpointPortIsFree()) return 1;

    bench::ScratchFolder home("morvex-story-listing-bench");
    auto index = bench::generatedStoryIndex(kStories);
    auto indexFile = home.path() / "index.json";
    auto project = home.path() / "project";
    fs::create_directories(project / ".storybook");
    auto document = home.path() / "Listing.morvex";
    if (!writeFileAtomically(indexFile, index) ||
        !writeFileAtomically(project / ".storybook" / "main.js", "export default { stories: [] };\n") ||
        !writeFileAtomically(project / "package.json", R"({"name": "listing-bench"})") ||
        !writeFileAtomically(
            document, *encodeMorvexDocument(bench::generatedStoryDocument(0, 0), DocumentLayout::pretty))) {
        std::fprintf(stderr, "cannot write the project\n");
        return 1;
    }
    std::string git = "git -C '" + project.string() + "'";
    if (std::system((git + " init -q -b main && " + git +
                     " -c user.name=b -c user.email=b@example.com commit -q --allow-empty -m first")
                        .c_str()) != 0)
        return 1;

    test::LoopbackHttpServer storybook;
    storybook.route("/index.json", {.body = index});
    storybook.route("/iframe.html", {.contentType = "text/html", .body = "<!doctype html><p>Story</p>"});
    auto app = test::RunningMorvex::onThisDisplay(home.path(), document);
    if (app.display().empty()) {
        std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
        return 1;
    }
    int status = 0;
    test::serveWhile([&] {
        try {
            if (!bench::waitFor([] { return test::loopbackPortAccepts(kMorvexPort); },
                                std::chrono::seconds(60), std::chrono::milliseconds(50)))
                throw std::runtime_error("the application's endpoint never listened");
            // A new home's first frames (the software renderer compiles its
            // shaders) hold the loop for a while; start-up has a benchmark of its own.
            auto settling = Clock::now() + std::chrono::seconds(60);
            for (int prompt = 0; prompt < 5 && Clock::now() < settling;)
                prompt = bench::callEndpoint("tools/list", nlohmann::json::object()).milliseconds < 50
                             ? prompt + 1
                             : 0;
            auto connecting = Clock::now();
            (void)bench::callEndpointTool(
                "workspace_connect", {{"rootPath", project.string()}, {"storybookUrl", storybook.baseURL()}});
            double connectMs = millisecondsSince(connecting);
            auto full = bench::toolJson(bench::callEndpointTool("storybook_list_stories", {{"limit", 200}}));
            double listedMs = millisecondsSince(connecting);
            if (full.value("total", 0) != kStories)
                throw std::runtime_error("the listing is not of the whole index");
            std::printf("%d stories: workspace_connect answered after %.0f ms, the first full listing after "
                        "%.0f ms\n",
                        kStories, connectMs, listedMs);

            std::printf("storybook_list_stories %s, %d clients, %lld s\n", kSearch.dump().c_str(), clients,
                        static_cast<long long>(span.count()));
            std::printf("%-8s %9s %7s %9s %8s %8s\n", "server", "answered", "failed", "req/s", "p50 ms",
                        "p99 ms");
            auto morvex = searchFlatOut(kMorvexPort, clients, span, [] { return std::nullopt; });
            printRow("Morvex", morvex);
            auto sdk = SdkListingServer::start(indexFile);
            if (!sdk) {
                std::printf(
                    "The SDK server did not start: is node on PATH and tests/peers/install.sh run?\n");
                return;
            }
            auto peer = searchFlatOut(sdk->port, clients, span, [&] { return sdk->session(); });
            printRow("SDK", peer);
            if (peer.perSecond() > 0)
                std::printf("Morvex / SDK: %.2fx the requests/s\n", morvex.perSecond() / peer.perSecond());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            status = 1;
        }
    });
    return status;
}
