// The controls of a story with 200 args: reading the page's payload into
// controls, what each row shows, building the inspector's rows, what showing
// them holds the main loop for, and a redraw after a value change (the last
// three need a display: run under xvfb-run -a).
#include "inspector/story/StoryControlsSection.h"
#include "platform/ManualMainQueue.h"
#include "storybook/StoryControls.h"

#include <benchmark/benchmark.h>
#include <gtkmm/init.h>

namespace morvex {
namespace {

constexpr int kControlCount = 200;

nlohmann::json payloadOf200Controls() {
    nlohmann::json argTypes = nlohmann::json::object(), args = nlohmann::json::object();
    const char* kinds[] = {"text", "number", "boolean", "color", "select"};
    for (int i = 0; i < kControlCount; ++i) {
        std::string key = "arg" + std::to_string(1000 + i);
        std::string kind = kinds[i % 5];
        nlohmann::json entry = {{"name", key}, {"description", "Property " + key}};
        if (kind == "select")
            entry["options"] = {"small", "medium", "large"};
        else
            entry["control"] = kind;
        argTypes[key] = entry;
        args[key] = kind == "number"    ? nlohmann::json(i)
                    : kind == "boolean" ? nlohmann::json(i % 2 == 0)
                                        : nlohmann::json("value " + key);
    }
    return {{"argTypes", argTypes}, {"args", args}};
}

void BM_StoryControlsFromPayload(benchmark::State& state) {
    auto payload = payloadOf200Controls();
    for (auto _ : state)
        benchmark::DoNotOptimize(StoryControlMetadata::fromPayload(payload));
}
BENCHMARK(BM_StoryControlsFromPayload)->Unit(benchmark::kMicrosecond);

void BM_StoryControlsPresentations(benchmark::State& state) {
    auto controls = StoryControlMetadata::fromPayload(payloadOf200Controls()).args;
    for (auto _ : state)
        for (const auto& control : controls)
            benchmark::DoNotOptimize(
                StoryControlPresentation::make(control, "@morvex-json:\"x\"", std::nullopt));
}
BENCHMARK(BM_StoryControlsPresentations)->Unit(benchmark::kMicrosecond);

bool storyBenchDisplayReady(benchmark::State& state) {
    static const bool ready = [] {
        if (!gtk_init_check()) return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    if (!ready) state.SkipWithError("no display: run under xvfb-run -a");
    return ready;
}

// From a story's payload to a row per control, every row built: the work a
// story of 200 controls asks of the main loop in all.
void BM_StoryControlsSectionRows(benchmark::State& state) {
    if (!storyBenchDisplayReady(state)) return;
    auto payload = payloadOf200Controls();
    auto build = [&] {
        auto list = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        std::vector<std::unique_ptr<StoryControlRow>> rows;
        for (const auto& control : StoryControlMetadata::fromPayload(payload).args) {
            auto& row = *rows.emplace_back(std::make_unique<StoryControlRow>());
            StoryControlRow::Inputs inputs;
            inputs.control = control;
            row.update(std::move(inputs), nullptr, {});
            list->append(row);
        }
        return std::pair(std::move(list), std::move(rows));
    };
    // The first rows load the icon theme and the stylesheet: a cost of the application's start, not of a
    // story.
    build();
    for (auto _ : state) {
        auto built = build();
        benchmark::DoNotOptimize(built.second.size());
        state.PauseTiming();
        for (auto& row : built.second)
            built.first->remove(*row);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoryControlsSectionRows)->Unit(benchmark::kMillisecond)->MinTime(2);

// One row of each editor: a text field, a checkbox, a menu of options.
void BM_StoryControlRowByKind(benchmark::State& state) {
    if (!storyBenchDisplayReady(state)) return;
    StoryControl control;
    control.id = control.name = "arg";
    control.description = "Property arg";
    control.kind = state.range(0) == 1 ? "boolean" : "text";
    if (state.range(0) == 2) control.options = {{"\"small\"", "small"}, {"\"large\"", "large"}};
    Gtk::Box list(Gtk::Orientation::VERTICAL, 4);
    for (auto _ : state) {
        auto row = std::make_unique<StoryControlRow>();
        StoryControlRow::Inputs inputs;
        inputs.control = control;
        row->update(std::move(inputs), nullptr, {});
        list.append(*row);
        state.PauseTiming();
        list.remove(*row);
        row.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoryControlRowByKind)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

std::unique_ptr<StoryControlsSection> storyBenchSection(ManualMainQueue& queue) {
    auto section = std::make_unique<StoryControlsSection>(
        "Properties", "",
        [](const std::string&, const std::optional<std::string>&) -> Result<void> { return {}; });
    section->useRowCache(queue);
    return section;
}

// What showing a story of 200 controls holds the main loop for: the first
// rows; the others are built over the next frames.
void BM_StoryControlsSectionFirstShow(benchmark::State& state) {
    if (!storyBenchDisplayReady(state)) return;
    ManualMainQueue queue;
    auto controls = StoryControlMetadata::fromPayload(payloadOf200Controls()).args;
    storyBenchSection(queue)->show(controls, {}, {});
    for (auto _ : state) {
        auto section = storyBenchSection(queue);
        section->show(controls, {}, {});
        benchmark::DoNotOptimize(section->listedIDs().size());
        state.PauseTiming();
        section.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoryControlsSectionFirstShow)->Unit(benchmark::kMillisecond)->MinTime(2);

// A committed value redraws the section: every row is kept, one is updated.
void BM_StoryControlsSectionValueChange(benchmark::State& state) {
    if (!storyBenchDisplayReady(state)) return;
    ManualMainQueue queue;
    auto controls = StoryControlMetadata::fromPayload(payloadOf200Controls()).args;
    auto section = storyBenchSection(queue);
    while (!section->filled())
        section->show(controls, {}, {});
    int value = 0;
    for (auto _ : state) {
        StringMap values{{controls.front().id, "@morvex-json:\"v" + std::to_string(++value) + "\""}};
        section->show(controls, values, {});
        benchmark::DoNotOptimize(section->rowCache()->rowCount());
    }
}
BENCHMARK(BM_StoryControlsSectionValueChange)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace morvex
