// What journalling an edit costs, per edit, on a document of 1,000 and of
// 10,000 items: a frame moved and committed, as an agent's canvas_update_frame
// or a person's drag ends, with and without the journal, the autosave landing
// between bursts of edits as it does in use. Reports p50, p99 and the worst
// edit in milliseconds.

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

// Edits between two landed autosaves, as a burst of agent calls makes them.
constexpr int kEditsPerBurst = 20;

// The folder is made and the environment set once, on the first call. mkdtemp must come before the
// setenv calls, since they take the finished name from pattern.
const fs::path& journalBenchHome() {
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "morvex-journal-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        setenv("HOME", pattern.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
        return fs::path(pattern);
    }();
    return home;
}

// Keeps one file for each item count. A file already there is used as it stands, so the journalled
// and the plain benchmark of one size open the same path.
fs::path journalBenchDocument(int items) {
    auto file = journalBenchHome() / ("Journal-" + std::to_string(items) + ".morvex");
    if (fs::exists(file)) return file;
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = file.stem().string();
    document.pages = {CanvasPage::initial()};
    // Rows of a hundred, the row found by integer division: item 250 lies at x = 50 * 400 = 20,000
    // and y = 2 * 300 = 600.
    for (int i = 0; i < items; ++i)
        document.items.push_back(CanvasNode::make(
            "Item " + std::to_string(i), (i % 100) * 400.0, (i / 100) * 300.0, 375, 240,
            StoryArtboardContent{
                "http://127.0.0.1:6006", "button--primary", {{"label", "Item"}}, {}, "desktop"}));
    if (!writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)))
        throw std::runtime_error("cannot write the document");
    return file;
}

// Takes the value at the rounded-down position in sorted order, without interpolating. Of 1,000
// values, 0.99 picks index 989 (from 989.01) and 1.0 picks index 999, the largest. The list is a
// copy, so sorting leaves the caller's order alone.
double journalPercentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

// Both benchmarks run this same body and differ only in whether the journal is switched on before
// the document is opened.
void journalledFrameMoves(benchmark::State& state, bool journalled) {
    const int items = static_cast<int>(state.range(0));
    ManualMainQueue queue;
    CanvasModel model{queue};
    if (journalled) model.keepEditJournal();
    if (!model.open(journalBenchDocument(items))) return state.SkipWithError("open failed");
    // The ids are gathered before timing, so that finding an item to move costs no walk over the
    // document.
    std::vector<Uuid> ids;
    for (const auto& item : model.allItems())
        ids.push_back(item.id);

    std::vector<double> milliseconds;
    // Counts the edits so far. It picks the item, gives the new position and marks the end of a
    // burst.
    std::size_t edit = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        // The stride shares no factor with 1,000 or 10,000, so the 1,000 edits touch 1,000
        // different items, scattered over the document: of 1,000 items, first 0, then 919, then
        // 838. Because y is the edit's number, no position comes up twice.
        model.updateFrame(ids[(edit * 7919) % ids.size()], {.x = double(edit % 4000), .y = double(edit)});
        model.commitCanvasEdit();
        // Each edit is timed by hand because percentiles need the single values, and the
        // benchmark's own clock gives only a total. The reading is taken before any wait for a
        // save.
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        // True after edits 20, 40 and so on. With timing paused, the queue is moved on by 400 ms
        // and then pumped until the model is no longer saving, so the next burst starts with no
        // save under way.
        if (++edit % kEditsPerBurst == 0) {
            state.PauseTiming();
            queue.advance(std::chrono::milliseconds(400));
            while (model.isSaving()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                queue.runPending();
            }
            state.ResumeTiming();
        }
    }
    state.counters["p50_ms"] = journalPercentile(milliseconds, 0.50);
    state.counters["p99_ms"] = journalPercentile(milliseconds, 0.99);
    state.counters["max_ms"] = journalPercentile(milliseconds, 1.0);
}

void BM_JournalledEdit(benchmark::State& state) {
    journalledFrameMoves(state, true);
}
void BM_UnjournalledEdit(benchmark::State& state) {
    journalledFrameMoves(state, false);
}

// The fixed 1,000 edits make 50 bursts and give the percentiles of each run the same number of
// samples.
BENCHMARK(BM_JournalledEdit)->Arg(1'000)->Arg(10'000)->Iterations(1'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnjournalledEdit)->Arg(1'000)->Arg(10'000)->Iterations(1'000)->Unit(benchmark::kMillisecond);

} // namespace
