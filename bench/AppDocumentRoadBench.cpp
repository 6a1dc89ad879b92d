// Opening and saving documents through the running application, as an agent
// sees it: the real program on an X server of its own, driven over its MCP
// endpoint, one request per connection, timed from connecting to the last
// byte of the answer.
//
// - BM_OpenAndSaveThroughTheApplication: canvas_open then canvas_save of a
//   10,000-item file, beside Node reading, parsing, stringifying, writing and
//   fsyncing the same file; and how many canvas reload passes a round runs.
//   The file is the one the tab holds, as when an agent makes sure of what it
//   works on before it saves.
// - BM_OpenAnotherAndSaveThroughTheApplication: the same, opening two such
//   files in turn, so that each open takes in a document the tab does not
//   hold yet.
// - BM_OpenLargeDocumentThroughTheApplication: canvas_open of a 100,000-item
//   file while another client asks the endpoint for the document list every
//   10 ms: when the window drew its first frame after the request, how long
//   its frames and the endpoint's answers were held up at worst, and from
//   when on both answered within a frame again.
//
// Needs Xvfb, dbus-run-session and node on PATH; port 7357 must be free.

#include "NodeJsonTiming.h"
#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/GeneratedDocument.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace morvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t kPort = 7357;
constexpr int kRoundItems = 10'000;
constexpr int kLargeItems = 100'000;
constexpr int kNodeRepetitions = 7;
constexpr double kFrameMs = 1000.0 / 60;
constexpr auto kPingInterval = std::chrono::milliseconds(10);

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void writeDocument(const fs::path& file, int items) {
    auto text = encodeMorvexDocument(bench::generatedStoryDocument(items, items / 5), DocumentLayout::pretty);
    if (!text || !writeFileAtomically(file, *text)) throw std::runtime_error("cannot write " + file.string());
}

// The application with a small document open, its endpoint answering, in a
// home of its own that goes with it.
class Application {
  public:
    Application() : m_home("morvex-app-bench") {
        auto first = home() / "First.morvex";
        writeDocument(first, 1);
        if (test::loopbackPortAccepts(kPort)) throw std::runtime_error("port 7357 is taken");
        m_app = std::make_unique<test::RunningMorvex>(home(), first);
        if (!bench::waitFor([] { return test::loopbackPortAccepts(kPort); }, std::chrono::seconds(60),
                            std::chrono::milliseconds(50)))
            throw std::runtime_error("the endpoint never listened");
    }
    const fs::path& home() const { return m_home.path(); }

  private:
    // Declared before the application, so that it is removed only once the application has ended.
    bench::ScratchFolder m_home;
    std::unique_ptr<test::RunningMorvex> m_app;
};

Application& application() {
    static Application running;
    return running;
}

// The recording of the tab's canvas since the last start: its timings and hitches.
nlohmann::json startRecording() {
    (void)bench::callEndpointTool("canvas_performance", {{"action", "stop"}});
    return bench::toolJson(bench::callEndpointTool("canvas_performance", {{"action", "start"}}));
}
nlohmann::json stopRecording() {
    return bench::toolJson(bench::callEndpointTool("canvas_performance", {{"action", "stop"}}));
}

double reloadCount(const nlohmann::json& status) {
    const auto& reload = status["timings"]["reload"];
    return reload.is_object() ? reload.value("count", 0.0) : 0.0;
}

// Rounds of canvas_open then canvas_save, opening `files` in turn, beside
// Node's reading and writing of the first of them.
void openAndSaveRounds(benchmark::State& state, const std::vector<fs::path>& files) {
    auto node = nodeJsonTimes(files.front(), kNodeRepetitions);
    // The first open makes the tab's views for a document of this size.
    (void)bench::callEndpointTool("canvas_open", {{"path", files.back().string()}});
    (void)bench::callEndpointTool("canvas_save", nlohmann::json::object());
    std::this_thread::sleep_for(std::chrono::seconds(1));

    (void)startRecording();
    double open = 0, save = 0;
    std::size_t round = 0;
    for (auto _ : state) {
        const auto& file = files[round++ % files.size()];
        auto opened = bench::callEndpointTool("canvas_open", {{"path", file.string()}});
        auto saved = bench::callEndpointTool("canvas_save", nlohmann::json::object());
        open += opened.milliseconds;
        save += saved.milliseconds;
        state.SetIterationTime((opened.milliseconds + saved.milliseconds) / 1000);
    }
    // Passes that open and save left behind them are theirs too.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto status = stopRecording();
    auto rounds = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open / rounds;
    state.counters["save_ms"] = save / rounds;
    state.counters["reloads_per_round"] = reloadCount(status) / rounds;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(files.front())) / 1e6;
    if (node) {
        double nodeMs = node->open.wallMs + node->save.wallMs;
        state.counters["node_ms"] = nodeMs;
        state.counters["x_node"] = nodeMs / ((open + save) / rounds);
    }
}

void BM_OpenAndSaveThroughTheApplication(benchmark::State& state) {
    auto file = application().home() / "Rounds.morvex";
    writeDocument(file, kRoundItems);
    openAndSaveRounds(state, {file});
}
BENCHMARK(BM_OpenAndSaveThroughTheApplication)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_OpenAnotherAndSaveThroughTheApplication(benchmark::State& state) {
    std::vector<fs::path> files{application().home() / "Even.morvex", application().home() / "Odd.morvex"};
    for (const auto& file : files)
        writeDocument(file, kRoundItems);
    openAndSaveRounds(state, files);
}
BENCHMARK(BM_OpenAnotherAndSaveThroughTheApplication)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// One answer of the endpoint while the large document opens.
struct Ping {
    Clock::time_point sent;
    double milliseconds = 0;
};

void BM_OpenLargeDocumentThroughTheApplication(benchmark::State& state) {
    auto& app = application();
    auto file = app.home() / "Large.morvex";
    writeDocument(file, kLargeItems);
    for (auto _ : state) {
        auto recordingStarted = Clock::now();
        auto recording = startRecording();
        std::vector<Ping> pings;
        std::mutex pingsLock;
        std::atomic<bool> opening = true;
        std::thread pinger([&] {
            while (opening) {
                Ping ping{.sent = Clock::now()};
                ping.milliseconds =
                    bench::callEndpoint("tools/call", {{"name", "documents_list"}, {"arguments", {}}})
                        .milliseconds;
                {
                    std::lock_guard lock(pingsLock);
                    pings.push_back(ping);
                }
                std::this_thread::sleep_for(kPingInterval);
            }
        });
        auto requested = Clock::now();
        auto opened = bench::callEndpointTool("canvas_open", {{"path", file.string()}});
        // What the opening leaves to do once it has answered counts too.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        opening = false;
        pinger.join();
        auto status = stopRecording();
        state.SetIterationTime(opened.milliseconds / 1000);

        // Frames: the hitch that holds the request, if any, ends at the first frame after it.
        double requestOffset = millisecondsBetween(recordingStarted, requested);
        double firstFrame = kFrameMs, longestGap = 0;
        for (const auto& hitch : status["stutter"]["worstHitches"]) {
            double offset = hitch.value("offsetMs", 0.0), gap = hitch.value("callbackGapMs", 0.0);
            longestGap = std::max(longestGap, gap);
            if (offset <= requestOffset && requestOffset < offset + gap)
                firstFrame = offset + gap - requestOffset;
        }
        double longestAnswer = 0, responsiveFrom = 0;
        for (const auto& ping : pings) {
            longestAnswer = std::max(longestAnswer, ping.milliseconds);
            if (ping.milliseconds > kFrameMs)
                responsiveFrom =
                    std::max(responsiveFrom, millisecondsBetween(requested, ping.sent) + ping.milliseconds);
        }
        state.counters["open_ms"] = opened.milliseconds;
        state.counters["first_frame_ms"] = firstFrame;
        state.counters["longest_frame_gap_ms"] = longestGap;
        state.counters["longest_endpoint_answer_ms"] = longestAnswer;
        state.counters["responsive_after_ms"] = responsiveFrom;
        state.counters["reloads"] = reloadCount(status);
        (void)recording;
    }
}
BENCHMARK(BM_OpenLargeDocumentThroughTheApplication)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
