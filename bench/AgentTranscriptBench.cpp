// A thread of 2,000 messages in the agent panel's transcript: opening it,
// and the main-thread work of each frame while it scrolls. It needs a
// display: run it as `xvfb-run -a build/bench/morvex-agent-transcript-bench`.

#include "agent/AgentConversation.h"
#include "agent/views/AgentTranscriptView.h"
#include "agent/views/AgentTurnView.h"
#include "document/CanvasModel.h"
#include "platform/GLibMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/DetachedStore.h"
#include "tests/store/StoreTestDoubles.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <gtkmm/adjustment.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

using namespace morvex;

namespace {

constexpr int kMessages = 2000;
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
    std::chrono::duration<double> nextFrame() {
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        if (!clock) return {};
        struct Phases {
            Clock::time_point begin, end;
            bool painted = false;
        } phases;
        auto before = g_signal_connect_swapped(
            clock, "before-paint", G_CALLBACK(+[](Phases* p) { p->begin = Clock::now(); }), &phases);
        auto after = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Phases* p) {
                                                  p->end = Clock::now();
                                                  p->painted = true;
                                              }),
                                              &phases);
        gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!phases.painted && Clock::now() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        g_signal_handler_disconnect(clock, before);
        g_signal_handler_disconnect(clock, after);
        return phases.end - phases.begin;
    }
};

void BM_AgentTranscriptOpensALongThread(benchmark::State& state) {
    if (!transcriptDisplayReady(state)) return;
    for (auto _ : state) {
        TranscriptWindow shown;
        (void)shown.nextFrame();
        auto thread = longThread();
        auto started = Clock::now();
        shown.conversation->openThread(std::move(thread));
        auto opened = Clock::now();
        shown.transcript.update();
        auto updated = Clock::now();
        auto frame = shown.nextFrame();
        // The rows in view are built in the frames that follow, until none is missing.
        auto settled = frame;
        for (int more = 0; more < 20 && shown.transcript.isSettling(); ++more)
            settled = std::max(settled, shown.nextFrame());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        state.counters["worstSettlingFrameMs"] = settled.count() * 1000;
        state.counters["openThreadMs"] = std::chrono::duration<double, std::milli>(opened - started).count();
        state.counters["updateMs"] = std::chrono::duration<double, std::milli>(updated - opened).count();
        state.counters["firstFrameMs"] = frame.count() * 1000;
        state.counters["turnRowsBuilt"] = static_cast<double>(shown.transcript.turnViews().size());
    }
}
BENCHMARK(BM_AgentTranscriptOpensALongThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AgentTranscriptScrollFrame(benchmark::State& state) {
    if (!transcriptDisplayReady(state)) return;
    TranscriptWindow shown;
    shown.conversation->openThread(longThread());
    shown.transcript.update();
    (void)shown.nextFrame();
    auto adjustment = shown.transcript.scroller().get_vadjustment();
    double worst = 0;
    for (auto _ : state) {
        double value = adjustment->get_value() - 120;
        if (value < adjustment->get_lower()) value = adjustment->get_upper();
        adjustment->set_value(value);
        double frame = shown.nextFrame().count();
        worst = std::max(worst, frame);
        state.SetIterationTime(frame);
    }
    state.counters["worstFrameMs"] = worst * 1000;
}
BENCHMARK(BM_AgentTranscriptScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
