// What agents see of the running application's MCP endpoint, beside the
// official TypeScript SDK's Streamable HTTP server carrying Morvex's own 52
// tool texts and the same canvas state, in the same run:
//
// - throughput: `clients` agents (32) each in a session of its own send
//   `tools/list` or `canvas_get_state` back to back. Clients keep their
//   connection while the server does (the SDK's keeps it alive; Morvex's
//   endpoint answers one request per connection and closes it). A request's
//   latency runs from sending it (connecting first, when needed) to the last
//   byte of the answer.
// - the window under agents: the canvas panned by real wheel input (XTest)
//   for a few seconds, at rest and while 32 agents call canvas_get_state
//   flat out; the canvas's own recorder gives the display frame interval
//   and how late a timer of the main loop runs (every 16 ms), and a probe
//   (MainLoopProbe.h) how late a tool call is answered meanwhile, which
//   under agents includes its wait behind their calls.
// - many agents: 200 and 500 official SDK clients (node) at once, each
//   initializing, listing the tools and calling canvas_get_state.
//
// Usage: morvex-app-endpoint-bench [requests per workload, 5000] [clients, 32]
// Options (arguments that start with "-") are ignored. Needs Xvfb,
// dbus-run-session, node and tests/peers/install.sh; port 7357 must be free.

#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/BenchArguments.h"
#include "bench/GeneratedDocument.h"
#include "bench/KeepAliveClient.h"
#include "bench/MainLoopProbe.h"
#include "bench/McpRequests.h"
#include "bench/RequestFigures.h"
#include "bench/SdkReferenceServer.h"
#include "bench/ServedApplication.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/DisplayInput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kEndpointPort = 7357;
constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr int kFrames = 20;
const int kCrowds[] = {200, 500};

using Figures = bench::RequestFigures;

const nlohmann::json kInitialize = bench::initializeRequest(0, "2025-06-18");
const nlohmann::json kInitialized{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};

Figures measure(std::uint16_t port, const nlohmann::json& message, int clients, int requests) {
    const std::string body = message.dump();
    return bench::sendFromClients(clients, requests, [&](int) -> bench::Exchange {
        auto connection = std::make_shared<KeepAliveClient>(port);
        auto session = connection->post(kInitialize.dump(), std::nullopt).session;
        connection->post(kInitialized.dump(), session);
        return [&body, connection, session] {
            auto reply = connection->post(body, session);
            return reply.status == 200 && reply.body.find("\"result\"") != std::string::npos;
        };
    });
}

// Agents that call `message` back to back until this goes.
class Agents {
  public:
    Agents(const nlohmann::json& message, int count) {
        for (int k = 0; k < count; ++k)
            m_threads.emplace_back([this, body = message.dump()] {
                KeepAliveClient connection(kEndpointPort);
                auto session = connection.post(kInitialize.dump(), std::nullopt).session;
                while (!m_stop)
                    connection.post(body, session);
            });
    }
    ~Agents() {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }

  private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

// The canvas's recorder running meanwhile: the display frame interval and
// how late the main loop's own timer ran.
nlohmann::json recordedWhile(const std::function<void()>& work) {
    callEndpointTool("canvas_performance", {{"action", "start"}});
    work();
    return toolJson(callEndpointTool("canvas_performance", {{"action", "stop"}}))["timings"];
}

void printLateness(const char* when, std::chrono::seconds span) {
    MainLoopLateness lateness;
    nlohmann::json timings;
    try {
        timings = recordedWhile([&] { lateness = probeMainLoop(span); });
    } catch (const std::exception& error) {
        std::printf("main loop  %-32s failed: %s\n", when, error.what());
        return;
    }
    auto timer = timings.value("mainLoopDelay", nlohmann::json::object());
    std::printf("main loop  %-32s timer late p50 %6.2f ms, p99 %6.2f ms, worst %6.2f ms; %zu tool call "
                "probes late p50 %6.2f ms, p99 %6.2f ms\n",
                when, timer.value("p50Ms", 0.0), timer.value("p99Ms", 0.0), timer.value("maxMs", 0.0),
                lateness.samples, lateness.p50, lateness.p99);
    std::fflush(stdout);
}

// Pans the canvas with the wheel at about one notch per frame for `span`,
// down and back up so the view stays over the frames, while the loop is
// probed; prints the frame interval the canvas recorded and the lateness.
void panWhileProbing(const ServedApplication& app, const char* when, std::chrono::seconds span) {
    test::DisplayInput input(app.display());
    test::DisplayInput::Window window;
    if (!input.available() || !input.largestWindow(window)) {
        std::printf("pan        %-32s no pointer on the application's display\n", when);
        return;
    }
    int x = window.x + window.width / 2, y = window.y + window.height / 2;
    nlohmann::json timings;
    MainLoopLateness lateness;
    try {
        timings = recordedWhile([&] {
            std::thread probing([&] { lateness = probeMainLoop(span); });
            auto end = Clock::now() + span;
            for (int notch = 0; Clock::now() < end; ++notch) {
                input.wheel(x, y, notch / 30 % 2 ? -1 : 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            probing.join();
        });
    } catch (const std::exception& error) {
        std::printf("pan        %-32s failed: %s\n", when, error.what());
        return;
    }
    auto frames = timings.value("displayFrameInterval", nlohmann::json::object());
    auto timer = timings.value("mainLoopDelay", nlohmann::json::object());
    std::printf("pan        %-32s %5d frames, interval p50 %6.2f ms, p95 %6.2f ms; main loop timer late "
                "p99 %6.2f ms, worst %6.2f ms; tool call probes late p99 %6.2f ms\n",
                when, frames.value("count", 0), frames.value("p50Ms", 0.0), frames.value("p95Ms", 0.0),
                timer.value("p99Ms", 0.0), timer.value("maxMs", 0.0), lateness.p99);
    std::fflush(stdout);
}

void printRow(const char* server, const std::string& workload, const Figures& figures) {
    std::printf("%-10s %-18s %8d %6d %10.0f %9.3f %9.3f\n", server, workload.c_str(), figures.answered,
                figures.failed, figures.perSecond(), figures.p50, figures.p99);
    std::fflush(stdout);
}

// The many-agents peer's report on `agents` SDK clients at `port`; empty when it did not run.
nlohmann::json crowd(std::uint16_t port, int agents) {
    gchar* node = g_find_program_in_path("node");
    if (!node) return {};
    auto script = mcpClientPeerScript("many-agents.mjs").string();
    auto url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    auto count = std::to_string(agents);
    const gchar* argv[] = {node, script.c_str(), url.c_str(), count.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    g_free(node);
    if (!process) {
        g_clear_error(&error);
        return {};
    }
    gchar* out = nullptr;
    g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, nullptr);
    g_object_unref(process);
    auto report = nlohmann::json::parse(out ? out : "", nullptr, false);
    g_free(out);
    return report.is_object() ? report : nlohmann::json{};
}

void printCrowd(const char* server, int agents, const nlohmann::json& report) {
    if (report.empty()) return (void)std::printf("%-10s %4d agents: the peer did not run\n", server, agents);
    std::printf("%-10s %4d agents: %4d served, %4d failed in %.2f s%s%s\n", server, agents,
                report.value("served", 0), report.value("failed", 0), report.value("seconds", 0.0),
                report["firstFailure"].is_string() ? "; first failure: " : "",
                report["firstFailure"].is_string() ? report["firstFailure"].get<std::string>().c_str() : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    auto numbers = numberArguments(argc, argv);
    int requests = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 5000;
    int clients = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 32;
    if (!endpointPortIsFree()) return 1;

    ScratchFolder home("morvex-app-endpoint-bench");
    auto file = home.path() / "Agents.morvex";
    auto text = encodeMorvexDocument(generatedHTMLDocument(kFrames), DocumentLayout::pretty);
    if (!text || !writeFileAtomically(file, *text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    auto app = ServedApplication::start(home.path(), file, kLongestStart);
    if (!app) return 1;

    // The SDK's server answers with what the application answers.
    nlohmann::json tools, stateText;
    try {
        tools = callEndpoint("tools/list", nlohmann::json::object()).result["tools"];
        stateText = callEndpointTool("canvas_get_state", nlohmann::json::object())
                        .result["content"][0]
                        .value("text", std::string());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the application did not answer: %s\n", error.what());
        return 1;
    }
    auto fixture = home.path() / "sdk-fixture.json";
    std::ofstream(fixture) << nlohmann::json{{"tools", tools}, {"stateText", stateText}}.dump();
    auto sdk = SdkReferenceServer::start(fixture);
    if (!sdk) std::printf("The SDK server did not start: is node on PATH and tests/peers/install.sh run?\n");

    struct Workload {
        std::string name;
        nlohmann::json message;
    };
    const Workload workloads[] = {
        {"tools/list", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}},
        {"canvas_get_state", bench::toolCallRequest(2, "canvas_get_state", nlohmann::json::object())},
    };
    std::printf("The running application (%d HTML frames, %zu tools), %d requests per workload, %d clients\n",
                kFrames, tools.size(), requests, clients);
    std::printf("%-10s %-18s %8s %6s %10s %9s %9s\n", "server", "workload", "answered", "failed", "req/s",
                "p50 ms", "p99 ms");
    for (const auto& workload : workloads) {
        // A short round first, so neither side is measured while it warms up.
        measure(kEndpointPort, workload.message, clients, std::max(requests / 10, clients));
        auto ours = measure(kEndpointPort, workload.message, clients, requests);
        printRow("morvex", workload.name, ours);
        if (!sdk) continue;
        measure(sdk->port(), workload.message, clients, std::max(requests / 10, clients));
        auto theirs = measure(sdk->port(), workload.message, clients, requests);
        printRow("ts-sdk", workload.name, theirs);
        std::printf("%-10s %-18s req/s x%.2f, p50 x%.2f, p99 x%.2f (morvex / ts-sdk; latency below 1 is "
                    "faster)\n",
                    "ratio", workload.name.c_str(), ours.perSecond() / theirs.perSecond(),
                    ours.p50 / theirs.p50, ours.p99 / theirs.p99);
    }

    constexpr auto kProbeSpan = std::chrono::seconds(5);
    printLateness("at rest", kProbeSpan);
    // The first pan draws the frames' stills; only later ones are compared.
    panWhileProbing(*app, "at rest, first", kProbeSpan);
    panWhileProbing(*app, "at rest", kProbeSpan);
    {
        Agents busy(workloads[1].message, clients);
        printLateness("while agents get the state", kProbeSpan);
        panWhileProbing(*app, "while agents get the state", kProbeSpan);
    }

    std::printf(
        "Official SDK clients at once, each initializing, listing tools and calling canvas_get_state\n");
    for (int agents : kCrowds) {
        printCrowd("morvex", agents, crowd(kEndpointPort, agents));
        if (sdk) printCrowd("ts-sdk", agents, crowd(sdk->port(), agents));
    }
    if (!app->isRunning()) {
        std::fprintf(stderr, "the application ended during the run\n");
        return 1;
    }
    return 0;
}
