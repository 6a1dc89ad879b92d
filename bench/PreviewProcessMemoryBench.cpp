// What live artboards cost in memory: N web views showing a local page, as
// the proportional set size of this process and every process it started,
// and how many web processes that took. Compares a bare WebKit view related
// to the first one (the floor), live artboard views each in a process of
// their own, and live artboard views sharing their document's process.
// It needs a display: run it as `xvfb-run -a build/bench/morvex-preview-memory-bench`.

#include "preview/PreviewBrowserView.h"
#include "preview/PreviewProcessGroup.h"
#include "tests/preview/WebProcessCensus.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <unistd.h>
#include <utility>
#include <webkit/webkit.h>

using namespace morvex;

namespace {

enum class ViewKind { bareRelated, separateProcesses, documentProcess };

constexpr int kColumns = 5;
constexpr int kArtboardWidth = 300;
constexpr int kArtboardHeight = 220;

// A page the size of a typical component story: styled markup and a script.
std::string storyPageURL() {
    static const std::string url = [] {
        std::filesystem::path file =
            std::filesystem::temp_directory_path() / "morvex-memory-bench-story.html";
        std::ofstream(file) << R"html(<!doctype html><html><head><style>
body { font: 14px sans-serif; margin: 16px; background: #f6f7f9; }
.card { border-radius: 8px; padding: 12px; background: white; box-shadow: 0 1px 3px #0003; }
button { padding: 6px 12px; border: 0; border-radius: 4px; background: #3b6ef5; color: white; }
</style></head><body><div class="card"><h3>Component</h3><p id="text">A story.</p>
<button onclick="count()" >
            Primary</ button></ div><script> let n = 0;
        function count() {
            document.getElementById('text').textContent = 'Clicked ' + (++n);
        }
        for (let i = 0; i < 40; ++i) {
            const p = document.createElement('p');
            p.textContent = 'Row ' + i;
            document.querySelector('.card').append(p);
        }
</script></body></html>)html";
        return "file://" + file.string();
    }();
    return url;
}

// Counts finished loads of the views it is the delegate of.
struct LoadCounter : PreviewBrowserDelegate {
    int finished = 0;
    PolicyDecision decidePolicy(PreviewBrowser&, const std::string&, NavigationType) override {
        return PolicyDecision::allow;
    }
    void browserDidCommit(PreviewBrowser&) override {}
    void browserDidFinish(PreviewBrowser&) override { ++finished; }
    void browserDidFail(PreviewBrowser&, const Error&) override { ++finished; }
    void browserProcessDidTerminate(PreviewBrowser&) override {}
};

void bareLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer counter) {
    if (event == WEBKIT_LOAD_FINISHED) ++static_cast<LoadCounter*>(counter)->finished;
}

// N views of one kind on a shown window, each with the page loaded.
class ArtboardSet {
  public:
    ArtboardSet(ViewKind kind, int count) : m_window(gtk_window_new()), m_fixed(gtk_fixed_new()) {
        gtk_window_set_default_size(GTK_WINDOW(m_window), 1600, 1000);
        gtk_window_set_child(GTK_WINDOW(m_window), m_fixed);
        gtk_window_present(GTK_WINDOW(m_window));
        for (int i = 0; i < count; ++i) {
            GtkWidget* widget = makeView(kind);
            gtk_widget_set_size_request(widget, kArtboardWidth, kArtboardHeight);
            gtk_fixed_put(GTK_FIXED(m_fixed), widget, (i % kColumns) * (kArtboardWidth + 8),
                          (i / kColumns) * (kArtboardHeight + 8));
        }
        (void)test::runMainLoopUntil([&] { return m_loads.finished >= count; });
        // Let the pages paint and the processes settle before anything is measured.
        (void)test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
    }

    ~ArtboardSet() {
        gtk_window_destroy(GTK_WINDOW(m_window));
        m_browsers.clear();
        for (WebKitWebView* view : m_bareViews)
            g_object_unref(view);
    }

    // The tree at its smallest of a few looks: pages of one process move
    // by tens of MiB as their collectors and allocators come and go.
    test::WebProcessCensus settledCensus() {
        test::WebProcessCensus smallest;
        for (int look = 0; look < 3; ++look) {
            (void)test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(700));
            auto census = test::WebProcessCensus::take(getpid());
            if (look == 0 || census.totalPssKiB() < smallest.totalPssKiB()) smallest = std::move(census);
        }
        return smallest;
    }

  private:
    GtkWidget* makeView(ViewKind kind) {
        if (kind == ViewKind::bareRelated) {
            WebKitWebView* related = m_bareViews.empty() ? nullptr : m_bareViews.front();
            auto* view =
                WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr)
                                        : g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
            g_object_ref_sink(view);
            g_signal_connect(view, "load-changed", G_CALLBACK(bareLoadChanged), &m_loads);
            webkit_web_view_load_uri(view, storyPageURL().c_str());
            m_bareViews.push_back(view);
            return GTK_WIDGET(view);
        }
        auto browser = std::make_unique<PreviewBrowserView>(
            PreviewBrowserSettings{}, kind == ViewKind::documentProcess ? m_group : nullptr);
        browser->setDelegate(&m_loads);
        browser->loadURL(storyPageURL());
        GtkWidget* widget = browser->widget();
        m_browsers.push_back(std::move(browser));
        return widget;
    }

    LoadCounter m_loads;
    std::shared_ptr<PreviewProcessGroup> m_group = std::make_shared<PreviewProcessGroup>();
    GtkWidget* m_window;
    GtkWidget* m_fixed;
    std::vector<WebKitWebView*> m_bareViews;
    std::vector<std::unique_ptr<PreviewBrowserView>> m_browsers;
};

void waitForWebProcessesToEnd() {
    (void)test::runMainLoopUntil([] { return test::WebProcessCensus::take(getpid()).webProcessCount() == 0; },
                                 std::chrono::seconds(15));
}

// The first views of a process pay for what every later one shares (fonts,
// GL, the network process); paid once here so that no case carries it.
void warmUpOnce() {
    static bool warm = false;
    if (std::exchange(warm, true)) return;
    { ArtboardSet warmUp(ViewKind::documentProcess, 1); }
    waitForWebProcessesToEnd();
}

void BM_LiveArtboardMemory(benchmark::State& state) {
    if (!test::initGtk()) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    auto kind = static_cast<ViewKind>(state.range(0));
    int count = static_cast<int>(state.range(1));
    warmUpOnce();
    // Pages of one process vary by tens of MiB from run to run: the figures are means.
    double addedMiB = 0;
    double webProcesses = 0;
    double processes = 0;
    for (auto _ : state) {
        waitForWebProcessesToEnd();
        std::uint64_t baseKiB = test::WebProcessCensus::take(getpid()).totalPssKiB();
        ArtboardSet artboards(kind, count);
        auto census = artboards.settledCensus();
        addedMiB += (static_cast<double>(census.totalPssKiB()) - static_cast<double>(baseKiB)) / 1024;
        webProcesses += static_cast<double>(census.webProcessCount());
        processes += static_cast<double>(census.processes.size());
    }
    waitForWebProcessesToEnd();
    auto runs = static_cast<double>(state.iterations());
    state.counters["addedMiB"] = addedMiB / runs;
    state.counters["addedMiBPerView"] = addedMiB / runs / count;
    state.counters["webProcesses"] = webProcesses / runs;
    state.counters["processes"] = processes / runs;
    state.SetLabel(kind == ViewKind::bareRelated         ? "bare WebKit views, related"
                   : kind == ViewKind::separateProcesses ? "artboards, a process each"
                                                         : "artboards, the document's process");
}

BENCHMARK(BM_LiveArtboardMemory)
    ->ArgsProduct({{static_cast<int>(ViewKind::bareRelated), static_cast<int>(ViewKind::separateProcesses),
                    static_cast<int>(ViewKind::documentProcess)},
                   {1, 5, 20}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
