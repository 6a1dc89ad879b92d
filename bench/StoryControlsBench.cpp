// The controls of a story with 200 args: reading the page's payload into
// controls, what each row shows, and building the rows of the inspector
// section (the last needs a display: run under xvfb-run -a).
#include "inspector/story/StoryControlsSection.h"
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

// From a story's payload to a "Properties" section holding a row per control.
void BM_StoryControlsSectionRows(benchmark::State& state) {
    if (!storyBenchDisplayReady(state)) return;
    auto payload = payloadOf200Controls();
    auto build = [&] {
        auto section = std::make_unique<StoryControlsSection>(
            "Properties", "",
            [](const std::string&, const std::optional<std::string>&) -> Result<void> { return {}; });
        section->show(StoryControlMetadata::fromPayload(payload).args, {}, {});
        return section;
    };
    // The first rows load the icon theme and the stylesheet: a cost of the application's start, not of a
    // story.
    build();
    for (auto _ : state) {
        auto metadata = StoryControlMetadata::fromPayload(payload);
        auto section = std::make_unique<StoryControlsSection>(
            "Properties", "",
            [](const std::string&, const std::optional<std::string>&) -> Result<void> { return {}; });
        section->show(metadata.args, {}, {});
        benchmark::DoNotOptimize(section->rows().size());
        state.PauseTiming();
        section.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoryControlsSectionRows)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace morvex
