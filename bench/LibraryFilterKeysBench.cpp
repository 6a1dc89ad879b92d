// Filter keystrokes in the running application's library sidebar over a
// 20,000-story catalog: real key events through the X server into the filter
// field, each timed up to the first frame painted after the list changed. It
// needs a display with the XTEST extension:
// `bash scripts/with-display.sh build/bench/morvex-library-filter-keys-bench`.
//
// For each key it reports the main thread's CPU time (the work a key costs),
// also for the narrowing keys alone and for the keys that add or remove rows,
// and the wall time from the key to that frame; median, smallest and largest.
// MORVEX_BENCH_EACH_KEY=1 prints every key's figures as well.

#include "app/AppShellView.h"
#include "app/MorvexDocumentContext.h"
#include "bench/LibraryCatalogIndex.h"
#include "document/CanvasModel.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtkmm.h>

using namespace morvex;
using namespace std::chrono_literals;

namespace {

constexpr int kStories = 20'000;
constexpr int kRounds = 3;

double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wallMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Key {
    unsigned long keysym;
    const char* shown;
    // Narrowing: the text only grows.
    bool narrows;
};

struct Samples {
    std::vector<double> values;
    void report(const char* what) {
        if (values.empty()) return;
        std::ranges::sort(values);
        std::printf("%-46s median %7.2f ms  range %7.2f – %7.2f ms  (%zu keys)\n", what,
                    values[values.size() / 2], values.front(), values.back(), values.size());
    }
};

} // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    test::TempHome home;
    auto document = test::writeDocument(home.root() / "Library.morvex", "Library", {});
    test::RunningApp running({document});
    if (!running.waitUntilReady()) {
        std::fprintf(stderr, "the application never became ready\n");
        return 1;
    }
    test::XTestPointer keys;
    if (!keys.available()) {
        std::fprintf(stderr, "no XTEST extension: run under scripts/with-display.sh\n");
        return 1;
    }
    auto tab = running.delegate().activeContext();
    auto& store = tab->store();
    tab->model().connectWorkspace(WorkspaceConnection{
        "project", "/nonexistent/project", std::nullopt, ".", "http://127.0.0.1:6006", {}});
    store.applyCatalog(bench::libraryCatalogIndex(kStories));
    store.setLibrarySidebarTab(LibrarySidebarTab::components);
    auto& sidebar = tab->shell().librarySidebar();
    auto& list = sidebar.componentList();
    auto& entry = sidebar.filterBar().searchField().entry();
    auto* window = running.delegate().documentWindow();
    if (!test::runMainLoopUntil(
            [&] { return list.get_mapped() && list.get_height() > 0 && entry.get_mapped(); }, 20s)) {
        std::fprintf(stderr, "the component list never showed\n");
        return 1;
    }
    if (!keys.focusWindow(entry) || !keys.moveTo(entry, entry.get_width() / 2.0, entry.get_height() / 2.0) ||
        !keys.click() || !test::runMainLoopUntil([&] {
            auto* focus = window->get_focus();
            return focus && (focus == &entry || focus->is_ancestor(entry));
        })) {
        std::fprintf(stderr, "the filter field never took the focus\n");
        return 1;
    }

    // The sidebar shows the new filter (a key that keeps every row changes
    // none), then the frame after it is painted.
    std::size_t presentedBefore = 0;
    bool painted = false;
    bool rowsChanged = false;
    auto rowsChanging =
        list.rows()->signal_items_changed().connect([&](guint, guint, guint) { rowsChanged = true; });
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    std::function<void()> onPaint = [&] {
        if (sidebar.presentationCount() > presentedBefore) painted = true;
    };
    auto afterPaint = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           (*static_cast<std::function<void()>*>(data))();
                                       }),
                                       &onPaint);

    const std::vector<Key> typed = {
        {XK_s, "s", true},
        {XK_t, "st", true},
        {XK_o, "sto", true},
        {XK_r, "stor", true},
        {XK_y, "story", true},
        {XK_space, "story ", true},
        {XK_1, "story 1", true},
        {XK_2, "story 12", true},
        {XK_3, "story 123", true},
        {XK_BackSpace, "story 12", false},
        {XK_BackSpace, "story 1", false},
        {XK_BackSpace, "story ", false},
        {XK_BackSpace, "story", false},
        {XK_BackSpace, "stor", false},
        {XK_BackSpace, "sto", false},
        {XK_BackSpace, "st", false},
        {XK_BackSpace, "s", false},
        {XK_BackSpace, "", false},
    };
    Samples cpu, wall, narrowingCPU, changingCPU;
    for (int round = 0; round < kRounds; ++round)
        for (const auto& key : typed) {
            presentedBefore = sidebar.presentationCount();
            painted = false;
            rowsChanged = false;
            double cpuStart = threadCPUMilliseconds();
            double wallStart = wallMilliseconds();
            if (!keys.tapKey(key.keysym)) {
                std::fprintf(stderr, "the key could not be sent\n");
                return 1;
            }
            bool shown =
                test::runMainLoopUntil([&] { return painted && store.searchText() == key.shown; }, 10s);
            double cpuSpent = threadCPUMilliseconds() - cpuStart;
            double wallSpent = wallMilliseconds() - wallStart;
            if (!shown) {
                std::fprintf(stderr, "no frame showed the rows for \"%s\"\n", key.shown);
                return 1;
            }
            if (std::getenv("MORVEX_BENCH_EACH_KEY"))
                std::printf("  \"%s\": %.2f ms work, %.2f ms to the frame\n", key.shown, cpuSpent, wallSpent);
            // The first round warms the caches the later ones find.
            if (round == 0) continue;
            cpu.values.push_back(cpuSpent);
            wall.values.push_back(wallSpent);
            if (key.narrows) narrowingCPU.values.push_back(cpuSpent);
            if (rowsChanged) changingCPU.values.push_back(cpuSpent);
        }
    g_signal_handler_disconnect(clock, afterPaint);
    rowsChanging.disconnect();

    std::printf("Filter keystrokes, %d stories, Components tab open\n", kStories);
    cpu.report("main-thread work per key");
    narrowingCPU.report("main-thread work, narrowing keys");
    changingCPU.report("main-thread work, keys adding or removing rows");
    wall.report("key to painted rows");
    return running.quit() ? 0 : 1;
}
