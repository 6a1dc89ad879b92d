// One step of a scrub on an inspector number field, through a tab's store
// into a document of 500 items. It needs a display:
// run it as `xvfb-run -a build/bench/morvex-inspector-bench`.

#include "document/CanvasModel.h"
#include "inspector/InspectorField.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/DetachedStore.h"
#include "tests/store/StoreTestDoubles.h"

#include <benchmark/benchmark.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

using namespace morvex;

namespace {

constexpr int kItems = 500;

bool inspectorDisplayReady(benchmark::State& state) {
    static const bool ready = [] {
        if (!gtk_init_check()) return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    if (!ready) state.SkipWithError("no display: run under xvfb-run -a");
    return ready;
}

struct ScrubbedTab {
    ManualMainQueue queue;
    CanvasModel model{queue};
    test::RecordingCanvasView canvas;
    std::shared_ptr<AppStore> store = test::detachedStore(model, canvas, queue);
    Uuid selected;

    ScrubbedTab() {
        for (int index = 0; index < kItems; ++index) {
            auto id =
                model.add(CanvasNode::make("Card " + std::to_string(index), index * 120.0, 0, 100, 80,
                                           HTMLArtboardContent{"<main></main>", false, "src/styles.css"}),
                          false);
            if (id) selected = *id;
        }
        canvas.select(selected, false);
    }
};

// The main-thread work of one drag change: the value text, the commit, the
// store's edit of the item's width, and the frame that shows it.
void BM_InspectorScrubStep(benchmark::State& state) {
    if (!inspectorDisplayReady(state)) return;
    ScrubbedTab tab;
    InspectorNumberField field("W", "100", "", [&tab](const std::string& text) {
        double width = std::stod(text);
        tab.store->editCanvas("Width", [&] { tab.model.updateFrame(tab.selected, {.width = width}); });
    });
    field.setScrubSession(tab.store->inspectorScrubSession());
    Gtk::Window window;
    window.set_child(field);
    window.present();
    while (!field.get_mapped())
        g_main_context_iteration(nullptr, true);
    int step = 0;
    for (auto _ : state) {
        // Distinct values only, as a moving pointer gives them.
        field.scrubTo(++step % 400 + 1, {});
        while (g_main_context_iteration(nullptr, false)) {
        }
    }
    field.finishScrub();
    window.unset_child();
}
BENCHMARK(BM_InspectorScrubStep)->Unit(benchmark::kMicrosecond);

} // namespace
