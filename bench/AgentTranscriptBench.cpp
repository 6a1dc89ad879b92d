// A thread of 2,000 messages in the agent panel's transcript: opening it,
// and the main-thread work of each frame while it scrolls. Each benchmark
// reports the mean, the 95th percentile and the worst frame, since one slow
// frame is what a person sees; "cpuFrame" counters give the main thread's
// processor time in each frame, which a busy machine does not inflate, and
// the worst of each phase (tick callbacks, layout, painting) tells where a
// slow frame went. It needs a display: run it as
// `xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/morvex-agent-transcript-bench`
// (GSK_RENDERER=cairo leaves out the GL renderer's shader compiling).

#include "agent/AgentConversation.h"
#include "agent/views/AgentTranscriptView.h"
#include "agent/views/AgentTurnView.h"
#include "document/CanvasModel.h"
#include "platform/GLibMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/DetachedStore.h"
#include "tests/store/StoreTestDoubles.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtkmm/adjustment.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <numeric>
#include <vector>

using namespace morvex;

namespace {

constexpr int kMessages = 2000;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}
using Clock = std::chrono::steady_clock;

bool transcriptDisplayReady(benchmark::State& state) {
    static const bool ready = [] {
        if (!gtk_init_check()) return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    if (!ready) state.SkipWithError("no display: run under xvfb-run -a");
    return ready;
}

// Prompts and answers in turn, every tenth answer with a tool call and some markdown.
AgentConversationThread longThread() {
    AgentConversationThread thread;
    thread.id = Uuid::random();
    thread.title = "A long thread";
    thread.directory = std::filesystem::temp_directory_path().string();
    for (int index = 0; index < kMessages; ++index) {
        AgentConversationEntry entry;
        if (index % 2 == 0) {
            entry.kind = AgentConversationEntry::Kind::user;
            entry.text = "Move the card " + std::to_string(index) + " next to the button";
        } else {
            if (index % 10 == 1) {
                AgentConversationEntry tool;
                tool.kind = AgentConversationEntry::Kind::tool;
                tool.title = "canvas_update_item";
                tool.status = "completed";
                thread.entries.push_back(tool);
            }
            entry.kind = AgentConversationEntry::Kind::reply;
            entry.text = "Done: the **card** now sits at `x = " + std::to_string(index) +
                         "`.\n\n- kept its size\n- one undo step";
        }
        thread.entries.push_back(std::move(entry));
    }
    return thread;
}

struct TranscriptWindow {
    GLibMainQueue queue;
    CanvasModel model{queue};
    test::RecordingCanvasView canvas;
    std::shared_ptr<AppStore> store = test::detachedStore(model, canvas, queue);
    std::shared_ptr<AgentConversation> conversation =
        AgentConversation::create(queue, {}, std::filesystem::temp_directory_path() / "morvex-bench-threads");
    Gtk::Label copyConnection{"Copy"};
    AgentTranscriptView transcript{
        *conversation, *store,
        AgentTranscriptView::Panel{
            .provider = [] { return AgentProvider::codex; },
            .projectMessage = [] { return std::nullopt; },
            .setAttachment = [](auto) {},
            .focusComposer = [] {},
            .makeCopyConnectionButton = [this]() -> Gtk::Widget& { return copyConnection; },
        }};
    Gtk::Window window;

    TranscriptWindow() {
        window.set_default_size(285, 900);
        window.set_child(transcript);
        window.present();
    }
    ~TranscriptWindow() { window.unset_child(); }

    // Runs the main loop until the window has drawn a frame; the main-thread
    // work of that frame, from its first phase to the end of its painting.
    std::array<double, 3> lastPhases{};
    // The main thread's processor time in the last frame: what the frame
    // cost without the time other processes of a loaded machine took from it.
    double lastCpuMs = 0;

    double nextFrameMs() {
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        if (!clock) return 0;
        struct Phases {
            Clock::time_point begin, update, layout, paint, end;
            double cpuBegin = 0, cpuEnd = 0;
            bool painted = false;
        } phases;
        auto before = g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](Phases* p) {
                                                   p->begin = Clock::now();
                                                   p->cpuBegin = threadCpuMs();
                                               }),
                                               &phases);
        // Each stamp is taken after GTK's own handler of that phase: it marks the phase's end.
        auto update = g_signal_connect_swapped(
            clock, "update", G_CALLBACK(+[](Phases* p) { p->update = Clock::now(); }), &phases);
        auto layout = g_signal_connect_swapped(
            clock, "layout", G_CALLBACK(+[](Phases* p) { p->layout = Clock::now(); }), &phases);
        auto paint = g_signal_connect_swapped(
            clock, "paint", G_CALLBACK(+[](Phases* p) { p->paint = Clock::now(); }), &phases);
        auto after = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Phases* p) {
                                                  p->end = Clock::now();
                                                  p->cpuEnd = threadCpuMs();
                                                  p->painted = true;
                                              }),
                                              &phases);
        gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!phases.painted && Clock::now() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        for (auto handler : {before, update, layout, paint, after})
            g_signal_handler_disconnect(clock, handler);
        auto ms = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double, std::milli>(to - from).count();
        };
        // The frame's phases in order: tick callbacks, layout, painting.
        lastPhases = {ms(phases.begin, phases.update), ms(phases.update, phases.layout),
                      ms(phases.layout, phases.end)};
        lastCpuMs = phases.cpuEnd - phases.cpuBegin;
        return ms(phases.begin, phases.end);
    }
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Frame times in milliseconds, reported as counters.
struct FrameTimes {
    // Each frame's phases, to tell what a slow frame spent its time on.
    std::array<std::vector<double>, 3> phases;

    void add(double frame, const std::array<double, 3>& phasesOfFrame) {
        frames.push_back(frame);
        for (std::size_t index = 0; index < phases.size(); ++index)
            phases[index].push_back(phasesOfFrame[index]);
    }

    std::vector<double> frames;

    void report(benchmark::State& state, const std::string& prefix) const {
        if (frames.empty()) return;
        auto sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        const auto p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
        state.counters[prefix + "MeanMs"] =
            std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
        state.counters[prefix + "P95Ms"] = p95;
        state.counters[prefix + "WorstMs"] = sorted.back();
        state.counters[prefix + "sOver16Ms"] = static_cast<double>(
            std::count_if(sorted.begin(), sorted.end(), [](double frame) { return frame > 16; }));
        state.counters[prefix + "s"] = static_cast<double>(sorted.size());
        const char* names[] = {"Update", "Layout", "Paint"};
        for (std::size_t index = 0; index < phases.size(); ++index) {
            if (phases[index].empty()) continue;
            state.counters[prefix + names[index] + "WorstMs"] =
                *std::max_element(phases[index].begin(), phases[index].end());
        }
    }
};

// Opening the thread: the work that hands the turns to the view, which runs
// before the first frame and so counts in it, then every frame until the
// rows on screen are built.
void BM_AgentTranscriptOpensALongThread(benchmark::State& state) {
    if (!transcriptDisplayReady(state)) return;
    FrameTimes frames;
    FrameTimes cpuFrames;
    FrameTimes firstFrames;
    double turnRowsBuilt = 0;
    for (auto _ : state) {
        TranscriptWindow shown;
        (void)shown.nextFrameMs();
        auto thread = longThread();
        auto started = Clock::now();
        shown.conversation->openThread(std::move(thread));
        shown.transcript.update();
        const double handOver = millisecondsSince(started);
        const double first = handOver + shown.nextFrameMs();
        firstFrames.frames.push_back(first);
        frames.add(first, shown.lastPhases);
        cpuFrames.frames.push_back(handOver + shown.lastCpuMs);
        for (int more = 0; more < 30 && shown.transcript.isSettling(); ++more) {
            const double frame = shown.nextFrameMs();
            frames.add(frame, shown.lastPhases);
            cpuFrames.frames.push_back(shown.lastCpuMs);
        }
        state.SetIterationTime(millisecondsSince(started) / 1000);
        turnRowsBuilt = static_cast<double>(shown.transcript.turnViews().size());
    }
    frames.report(state, "frame");
    cpuFrames.report(state, "cpuFrame");
    firstFrames.report(state, "firstFrame");
    state.counters["turnRowsBuilt"] = turnRowsBuilt;
}
BENCHMARK(BM_AgentTranscriptOpensALongThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling up from the latest turn by the argument's pixels a frame: a
// wheel step (120) or a fast fling (600). A frame's work starts with moving
// the view, as a scroll event does in the frame that handles it.
void BM_AgentTranscriptScrollFrame(benchmark::State& state) {
    if (!transcriptDisplayReady(state)) return;
    const double step = static_cast<double>(state.range(0));
    TranscriptWindow shown;
    shown.conversation->openThread(longThread());
    shown.transcript.update();
    for (int settle = 0; settle < 30 && (settle < 2 || shown.transcript.isSettling()); ++settle)
        (void)shown.nextFrameMs();
    auto adjustment = shown.transcript.scroller().get_vadjustment();
    FrameTimes frames;
    FrameTimes cpuFrames;
    for (auto _ : state) {
        auto started = Clock::now();
        double value = adjustment->get_value() - step;
        if (value < adjustment->get_lower()) value = adjustment->get_upper();
        adjustment->set_value(value);
        const double moved = millisecondsSince(started);
        const double frame = moved + shown.nextFrameMs();
        frames.add(frame, shown.lastPhases);
        cpuFrames.frames.push_back(moved + shown.lastCpuMs);
        state.SetIterationTime(frame / 1000);
    }
    frames.report(state, "frame");
    cpuFrames.report(state, "cpuFrame");
}
BENCHMARK(BM_AgentTranscriptScrollFrame)
    ->Arg(120)
    ->Arg(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

} // namespace
