// From starting the application to its endpoint's first answered
// `initialize`, as an agent that waits for Morvex sees it: for a new user
// (a home of its own each round, so every cache starts empty) with no file,
// and with a 10,000-item file on the command line. Beside it, a plain MCP SDK
// server's own start in node, from exec to its first answered `initialize`.
//
// Prints the median and range of each over the rounds, from one run, and
// Morvex's time over the SDK server's. Needs Xvfb, dbus-run-session and node;
// port 7357 must be free: `xvfb-run -a build/bench/morvex-startup-bench [rounds]`.

#include "bench/ApplicationStart.h"
#include "bench/GeneratedDocument.h"
#include "bench/McpRequests.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace morvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t kMorvexPort = 7357;
constexpr int kFileItems = 10'000;
constexpr auto kLongest = std::chrono::seconds(60);

const std::string kInitialize = bench::initializeRequest(1, "2025-03-26").dump();

bool initializeAnswered(std::uint16_t port) {
    auto bytes = test::exchangeBytes(
        port, {.pieces = {test::mcpPostRequest(port, kInitialize)}, .halfClose = false, .limit = kLongest});
    return bytes.starts_with("HTTP/1.1 200 ") && bytes.find("\"protocolVersion\"") != std::string::npos;
}

// Milliseconds from `started` until `port` answers an initialize; none after a minute.
std::optional<double> firstAnswerAfter(Clock::time_point started, std::uint16_t port) {
    while (Clock::now() - started < kLongest) {
        if (test::loopbackPortAccepts(port) && initializeAnswered(port))
            return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

std::optional<double> morvexRound(bool withFile) {
    bench::ScratchFolder home("morvex-startup-bench");
    fs::path document;
    if (withFile) {
        document = home.path() / "Large.morvex";
        auto text = encodeMorvexDocument(bench::generatedStoryDocument(kFileItems, kFileItems / 5),
                                         DocumentLayout::pretty);
        if (!text || !writeFileAtomically(document, *text)) return std::nullopt;
    }
    auto started = Clock::now();
    auto app = test::RunningMorvex::onThisDisplay(home.path(), document);
    if (app.display().empty()) {
        std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
        std::exit(1);
    }
    auto answered = firstAnswerAfter(started, kMorvexPort);
    return answered;
}

// The SDK's own server, serving no tools, from exec to its first answer.
std::optional<double> sdkRound(const fs::path& fixture) {
    gchar* node = g_find_program_in_path("node");
    if (!node) return std::nullopt;
    auto script = (fs::path(MORVEX_MCP_CLIENT_PEER_DIR) / "sdk-reference-server.mjs").string();
    auto fixtureText = fixture.string();
    const gchar* argv[] = {node, script.c_str(), fixtureText.c_str(), nullptr};
    auto started = Clock::now();
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
    g_free(node);
    if (!process) return std::nullopt;
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
    gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    auto port = static_cast<std::uint16_t>(line ? std::atoi(line) : 0);
    g_free(line);
    g_object_unref(lines);
    std::optional<double> answered = port ? firstAnswerAfter(started, port) : std::nullopt;
    g_subprocess_force_exit(process);
    g_subprocess_wait(process, nullptr, nullptr);
    g_object_unref(process);
    return answered;
}

void printFigures(const char* what, std::vector<double> times) {
    if (times.empty()) {
        std::printf("%-34s no answer\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-34s %8.0f %8.0f %8.0f\n", what, times[times.size() / 2], times.front(), times.back());
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!bench::endpointPortIsFree()) return 1;
    bench::ScratchFolder scratch("morvex-startup-bench-sdk");
    auto fixture = scratch.path() / "fixture.json";
    (void)writeFileAtomically(fixture, R"({"tools": [], "stateText": ""})");

    std::vector<double> fresh, withFile, sdk;
    for (int round = 0; round < rounds; ++round) {
        if (auto ms = morvexRound(false)) fresh.push_back(*ms);
        if (auto ms = morvexRound(true)) withFile.push_back(*ms);
        if (auto ms = sdkRound(fixture)) sdk.push_back(*ms);
    }
    std::printf("exec to the first answered initialize, %d rounds (ms)\n", rounds);
    std::printf("%-34s %8s %8s %8s\n", "", "median", "least", "most");
    printFigures("Morvex, new user", fresh);
    printFigures("Morvex, new user, 10,000-item file", withFile);
    printFigures("SDK server in node", sdk);
    if (!sdk.empty() && !fresh.empty())
        std::printf("Morvex / SDK: %.2fx the time (new user), %.2fx (with the file)\n",
                    median(fresh) / median(sdk), median(withFile) / median(sdk));
    return 0;
}
