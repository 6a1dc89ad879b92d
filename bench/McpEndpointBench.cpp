// Requests per second and latency of the MCP endpoint, beside the official
// TypeScript SDK's own Streamable HTTP server answering the same tool list and
// the same canvas state, measured by the same clients in the same run. A
// breakdown: the endpoint runs in this process over a stub document; what an
// agent sees of the running application is morvex-app-endpoint-bench's.
//
// Usage: morvex-mcp-endpoint-bench [requests per workload, 5000] [clients, 16] [workload]
// (a workload name, e.g. tools/list, measures that one alone, as for a profile)
// Needs node on PATH and tests/peers/install.sh run once.
//
// Both servers are driven alike: every client opens a session, then sends one
// request per connection (the endpoint closes each connection after its
// answer; the clients ask the SDK server to do the same with
// "Connection: close"). A request's latency runs from connecting to the last
// byte of the answer.

#include "bench/McpRequests.h"
#include "bench/RequestFigures.h"
#include "bench/SdkReferenceServer.h"
#include "document/CanvasModel.h"
#include "mcp/CoreCanvasTools.h"
#include "mcp/McpServer.h"
#include "mcp/ToolCatalog.h"
#include "platform/GLibMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <mutex>
#include <string>
#include <vector>

using namespace morvex;

namespace {

namespace fs = std::filesystem;

// A tab as the endpoint sees it, with a recording canvas view in place of the widget.
class BenchDocument : public McpDocument {
  public:
    explicit BenchDocument(MainQueue& queue)
        : m_model(queue), m_store(AppStore::create(AppStoreServices{
                              .model = m_model,
                              .canvasView = m_view,
                              .queue = queue,
                              .workspaceService = WorkspaceService::create({.queue = queue}),
                              .agentConversation = nullptr,
                              .makeWorkspaceDocuments = {},
                          })) {
        m_model.replace("Bench board");
        for (int k = 0; k < 20; ++k) {
            auto item = CanvasNode::make("Frame " + std::to_string(k), k * 420.0, 80, 400, 300,
                                         HTMLArtboardContent{"<main><h1>Frame</h1><p>Text</p></main>"});
            (void)m_model.add(std::move(item), false);
        }
    }

    // A connected project whose index lists `count` stories, as a large
    // component library has, with no server to ask: the tools answer from the catalog.
    void connectLibrary(int count) {
        WorkspaceConnection library;
        library.repositoryName = "library";
        library.repositoryRoot = "/nonexistent/library";
        library.storybookURL = "http://127.0.0.1:9";
        m_model.connectWorkspace(library);
        std::vector<test::IndexEntry> entries;
        for (int k = 0; k < count; ++k) {
            auto component =
                "Library/Group " + std::to_string(k / 200) + "/Component " + std::to_string(k / 8);
            entries.push_back({.id = "component-" + std::to_string(k / 8) + "--story-" + std::to_string(k),
                               .title = component,
                               .name = "Story " + std::to_string(k),
                               .tags = {"dev", k % 3 ? "stable" : "beta"},
                               .importPath = "./src/Component" + std::to_string(k / 8) + ".stories.tsx"});
        }
        m_store->stopBackgroundWork();
        m_store->applyCatalog(test::indexJson(entries));
        m_store->setPreviewHealth(PreviewHealth::connected);
    }

    CanvasModel& model() override { return m_model; }
    AppStore& store() override { return *m_store; }
    CanvasViewClient& canvasView() override { return m_view; }
    bool isPresented() const override { return true; }
    bool isApplicationActive() const override { return true; }
    void fitAll() override {}
    void openFile(const std::filesystem::path& file, std::function<void(Result<void>)> done) override {
        done(m_model.open(file));
    }

  private:
    test::RecordingCanvasView m_view;
    CanvasModel m_model;
    std::shared_ptr<AppStore> m_store;
};

class BenchHost : public McpDocumentHost {
  public:
    explicit BenchHost(std::shared_ptr<McpDocument> document) : m_document(std::move(document)) {}
    std::vector<std::shared_ptr<McpDocument>> openDocuments() override { return {m_document}; }
    std::shared_ptr<McpDocument> activeDocument() override { return m_document; }

  private:
    std::shared_ptr<McpDocument> m_document;
};

struct Workload {
    std::string name;
    nlohmann::json message;
};

using Figures = bench::RequestFigures;

struct Reply {
    int status = 0;
    std::string bytes;
    std::optional<std::string> session;
};

Reply post(std::uint16_t port, const nlohmann::json& message, const std::optional<std::string>& session) {
    Reply reply;
    try {
        reply.bytes = test::exchangeBytes(
            port, {{test::mcpPostRequest(port, message.dump(), session)}, /*halfClose=*/false});
    } catch (const std::exception&) {
        return reply;
    }
    if (auto response = test::parseResponse(reply.bytes)) {
        reply.status = response->status;
        for (const auto& [name, value] : response->headers)
            if (g_ascii_strcasecmp(name.c_str(), "Mcp-Session-Id") == 0) reply.session = value;
    }
    return reply;
}

const nlohmann::json kInitialize = bench::initializeRequest(0, "2025-06-18");

// `requests` exchanges of the workload from `clients` threads, each in its
// own session, while this thread's main loop serves the in-process endpoint.
Figures measure(std::uint16_t port, const Workload& workload, int clients, int requests) {
    Figures figures;
    test::serveWhile([&] {
        std::vector<std::optional<std::string>> sessions(clients);
        for (int client = 0; client < clients; ++client)
            sessions[client] = post(port, kInitialize, std::nullopt).session;
        figures = bench::sendFromClients(clients, requests, [&](int client) -> bench::Exchange {
            return [&, client] {
                auto reply = post(port, workload.message, sessions[client]);
                return reply.status == 200 && reply.bytes.find("\"result\"") != std::string::npos;
            };
        });
    });
    return figures;
}

void printRow(const char* server, const std::string& workload, const Figures& figures) {
    std::printf("%-10s %-18s %8d %6d %10.0f %9.3f %9.3f\n", server, workload.c_str(), figures.answered,
                figures.failed, figures.perSecond(), figures.p50, figures.p99);
}

} // namespace

int main(int argc, char** argv) {
    int requests = argc > 1 ? std::atoi(argv[1]) : 5000;
    int clients = argc > 2 ? std::atoi(argv[2]) : 16;
    std::string only = argc > 3 ? argv[3] : "";
    if (requests < 1 || clients < 1) {
        std::fprintf(stderr, "usage: %s [requests per workload] [clients] [workload]\n", argv[0]);
        return 2;
    }

    GLibMainQueue queue;
    auto document = std::make_shared<BenchDocument>(queue);
    BenchHost host(document);
    McpServer endpoint(queue, host, McpServerOptions{.port = 0});
    registerCoreCanvasTools(endpoint);
    if (!endpoint.start()) return 1;
    // Whatever the connection set off (a first look for its server) settles before anything is measured.
    document->connectLibrary(20000);
    test::serveWhile([&] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    document->store().setPreviewHealth(PreviewHealth::connected);

    const std::vector<Workload> workloads = {
        {"tools/list", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}},
        {"canvas_get_state", bench::toolCallRequest(2, "canvas_get_state", nlohmann::json::object())},
        {"list 20k stories",
         bench::toolCallRequest(3, "storybook_list_stories", {{"query", "story 1"}, {"limit", 100}})},
    };

    // The SDK server answers with exactly what the endpoint answers.
    std::string stateText;
    test::serveWhile([&] {
        auto reply = post(endpoint.port(), workloads[1].message, std::nullopt);
        if (auto response = test::parseResponse(reply.bytes)) {
            auto body = nlohmann::json::parse(response->body, nullptr, false);
            if (body.is_object()) stateText = body["result"]["content"][0].value("text", "");
        }
    });
    auto fixture = fs::temp_directory_path() / ("morvex-mcp-bench-" + std::to_string(::getpid()) + ".json");
    nlohmann::json tools = nlohmann::json::array();
    for (const auto& tool : toolCatalog())
        tools.push_back(nlohmann::json::parse(tool.dump()));
    std::ofstream(fixture) << nlohmann::json{{"tools", tools}, {"stateText", stateText}}.dump();
    auto sdk = bench::SdkReferenceServer::start(fixture);

    std::printf("%d requests per workload, %d clients, one request per connection\n", requests, clients);
    std::printf("%-10s %-18s %8s %6s %10s %9s %9s\n", "server", "workload", "answered", "failed", "req/s",
                "p50 ms", "p99 ms");
    for (const auto& workload : workloads) {
        if (!only.empty() && workload.name != only) continue;
        // A short round first, so neither side is measured while it warms up.
        measure(endpoint.port(), workload, clients, std::max(requests / 10, clients));
        auto ours = measure(endpoint.port(), workload, clients, requests);
        printRow("morvex", workload.name, ours);
        // The SDK server has no story catalog to compare with.
        if (!sdk || &workload == &workloads.back()) continue;
        measure(sdk->port(), workload, clients, std::max(requests / 10, clients));
        auto theirs = measure(sdk->port(), workload, clients, requests);
        printRow("ts-sdk", workload.name, theirs);
        std::printf(
            "%-10s %-18s req/s x%.2f, p50 x%.2f, p99 x%.2f (morvex / ts-sdk; latency below 1 is faster)\n",
            "ratio", workload.name.c_str(), ours.perSecond() / theirs.perSecond(), ours.p50 / theirs.p50,
            ours.p99 / theirs.p99);
    }
    if (!sdk) std::printf("The SDK server did not start: is node on PATH and tests/peers/install.sh run?\n");
    sdk.reset();
    fs::remove(fixture);
    return 0;
}
