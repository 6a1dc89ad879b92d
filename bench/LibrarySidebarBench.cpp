// The library sidebar over a 20,000-story catalog. It needs a display:
// run it as `xvfb-run -a build/bench/morvex-library-bench`.

#include "bench/LibraryCatalogIndex.h"
#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/DetachedStore.h"
#include "tests/store/StoreTestDoubles.h"

#include <benchmark/benchmark.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

using namespace morvex;

namespace {

constexpr int kStories = 20'000;

// One tab with the whole catalog applied, its sidebar on the Components tab.
struct LibraryTab {
    ManualMainQueue queue;
    CanvasModel model{queue};
    test::RecordingCanvasView canvas;
    std::shared_ptr<AppStore> store = test::detachedStore(model, canvas, queue);
    Gtk::Window window;

    LibraryTab() {
        static const std::string index = bench::libraryCatalogIndex(kStories);
        model.connectWorkspace(WorkspaceConnection{
            "project", "/nonexistent/project", std::nullopt, ".", "http://127.0.0.1:6006", {}});
        store->applyCatalog(index);
        store->setLibrarySidebarTab(LibrarySidebarTab::components);
        window.set_default_size(285, 900);
    }
};

bool displayReady(benchmark::State& state) {
    static const bool ready = [] {
        if (!gtk_init_check()) return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    if (!ready) state.SkipWithError("no display: run under xvfb-run -a");
    return ready;
}

// From nothing to a sidebar whose list model holds the catalog's rows.
void BM_LibraryFirstRows(benchmark::State& state) {
    if (!displayReady(state)) return;
    LibraryTab tab;
    for (auto _ : state) {
        auto sidebar = std::make_unique<StoriesSidebarView>(*tab.store);
        benchmark::DoNotOptimize(sidebar->componentList().rows()->get_n_items());
        state.PauseTiming();
        sidebar.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryFirstRows)->Unit(benchmark::kMillisecond);

// One keystroke in the search field: the store filters, the sidebar sees a
// new presentation and splices its list model.
void BM_LibraryFilterKeystroke(benchmark::State& state) {
    if (!displayReady(state)) return;
    LibraryTab tab;
    StoriesSidebarView sidebar(*tab.store);
    tab.window.set_child(sidebar);
    tab.window.present();
    while (!sidebar.componentList().get_mapped() || sidebar.componentList().get_height() == 0)
        g_main_context_iteration(nullptr, true);
    const std::vector<std::string> typed = {"Story 1", "Story 12", "Story 123", "Story 12", "primary"};
    std::size_t next = 0;
    for (auto _ : state) {
        tab.store->setSearchText(typed[next++ % typed.size()]);
        sidebar.presentIfChanged();
        benchmark::DoNotOptimize(sidebar.componentList().rows()->get_n_items());
    }
    tab.window.unset_child();
}
BENCHMARK(BM_LibraryFilterKeystroke)->Unit(benchmark::kMillisecond);

// A change the sidebar does not show: the snapshot is taken and compared.
void BM_LibraryUnchangedSnapshot(benchmark::State& state) {
    if (!displayReady(state)) return;
    LibraryTab tab;
    StoriesSidebarView sidebar(*tab.store);
    for (auto _ : state) {
        tab.store->setRevision(tab.store->revision() + 1);
        sidebar.presentIfChanged();
    }
    if (sidebar.presentationCount() != 1) state.SkipWithError("an unchanged snapshot rebuilt the content");
}
BENCHMARK(BM_LibraryUnchangedSnapshot)->Unit(benchmark::kMillisecond);

} // namespace
