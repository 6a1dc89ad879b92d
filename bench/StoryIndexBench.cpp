/*
 * Measures how fast a generated index of 20,000 stories can be decoded, turned into a catalog,
 * filtered and listed. Every benchmark draws on one text that is built at first use and then
 * shared, so their times refer to identical bytes. The decode benchmark is also set against Node
 * parsing that text from a temporary file, and another builds a plain JSON tree from it for
 * comparison. The two filter benchmarks parse the catalog before their loop, so parsing stays out
 * of their times, while the listing benchmark hands over the raw text on each pass.
 */
#include "NodeJsonTiming.h"
#include "storybook/StoryIndexParser.h"
#include "storybook/StorybookIndexFile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

using namespace morvex;

namespace {

// With 20,000 stories these two constants give 2,000 components, spread as 100 components in each
// section.
constexpr int kStoriesPerComponent = 10;
constexpr int kSections = 20;

// An index as Storybook 10 serves it: per component ten stories and one
// autodocs entry, the stories' names out of order so the sort has work.
std::string generatedIndex(int storyCount) {
    // The ordered kind keeps entries in the order they are added; a plain json object would sort
    // them by key and undo the arrangement made below.
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    for (int i = 0; i < storyCount; ++i) {
        // Integer division groups neighbouring stories: story 12,345 belongs to component 1234,
        // whose section is 1234 % 20 = 14, so its title is "Section14/Component1234".
        int component = i / kStoriesPerComponent;
        std::string section = "Section" + std::to_string(component % kSections);
        std::string title = section + "/Component" + std::to_string(component);
        std::string base =
            "section" + std::to_string(component % kSections) + "-component" + std::to_string(component);
        std::string file = "./src/" + section + "/Component" + std::to_string(component);
        // Since 7 and 10 share no factor, the ten stories of a component get each number once, in
        // the order 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. A step sharing a factor with 10 would repeat
        // names.
        std::string exportName = "Story" + std::to_string((i * 7) % kStoriesPerComponent);
        // True for the first story of each component, so the docs entry precedes its stories and
        // 20,000 stories yield 22,000 entries.
        if (i % kStoriesPerComponent == 0)
            entries[base + "--docs"] = {{"id", base + "--docs"},
                                        {"title", title},
                                        {"name", "Docs"},
                                        {"importPath", file + ".stories.tsx"},
                                        {"type", "docs"},
                                        {"tags", {"dev", "test", "autodocs"}},
                                        {"storiesImports", nlohmann::ordered_json::array()}};
        nlohmann::ordered_json tags = {"dev", "test", "manifest", "autodocs"};
        // Marks stories 0, 7, 14 and so on, 2,858 of 20,000, with the tag that the filter search
        // below passes.
        if (i % 7 == 0) tags.push_back("play-fn");
        // The running number keeps keys unique across the index; a repeated key would overwrite an
        // entry and leave fewer stories than asked for.
        std::string id = base + "--story" + std::to_string(i);
        entries[id] = {
            {"type", "story"},
            {"subtype", "story"},
            {"id", id},
            {"name", "Story " + std::to_string((i * 7) % kStoriesPerComponent) + " of " + std::to_string(i)},
            {"title", title},
            {"importPath", file + ".stories.tsx"},
            {"componentPath", file + ".tsx"},
            {"tags", tags},
            {"exportName", exportName}};
    }
    return nlohmann::ordered_json{{"v", 5}, {"entries", entries}}.dump();
}

const std::string& index20000() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Call it before a timed loop, or the first benchmark to run would also pay for generating the
    // text.
    static const std::string text = [] {
        std::string generated = generatedIndex(20'000);
        // For timing other readers on the very same bytes.
        if (const char* path = std::getenv("MORVEX_BENCH_WRITE_INDEX")) std::ofstream(path) << generated;
        return generated;
    }();
    return text;
}

// Node's JSON.parse of the same bytes, timed once per run.
std::optional<NodeJsonTimes::Phase> nodeIndexParse() {
    // The static keeps a failure too: if Node could not be run once, later calls return the same
    // empty result without trying again.
    static const std::optional<NodeJsonTimes::Phase> parse = []() -> std::optional<NodeJsonTimes::Phase> {
        // Must be a modifiable string, because mkdtemp replaces the six X characters in place and
        // the folder's real name is then read from it.
        std::string pattern = (std::filesystem::temp_directory_path() / "morvex-index-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::nullopt;
        auto file = std::filesystem::path(pattern) / "index.json";
        // The unnamed stream closes at the end of this statement, so the file is flushed before
        // Node opens it.
        std::ofstream(file) << index20000();
        auto times = nodeJsonTimes(file, 10);
        // Passing an error code keeps a failed clean-up from throwing and losing the times already
        // measured.
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        if (!times) return std::nullopt;
        return times->parse;
    }();
    return parse;
}

// The reader of the catalog, against JSON.parse of text already in memory.
void BM_StoryIndexDecode(benchmark::State& state) {
    const std::string& text = index20000();
    auto node = nodeIndexParse();
    if (!node) state.SkipWithError("node did not run");
    timedAgainstNode(state, node, [&] { benchmark::DoNotOptimize(StorybookIndexFile::decode(text)); });
    // Bytes per pass times the number of passes lets the library report throughput, which is known
    // only once the loop has finished.
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_StoryIndexDecode)->Unit(benchmark::kMillisecond);

// The same bytes into a whole JSON tree, the road not taken.
void BM_StoryIndexJsonTree(benchmark::State& state) {
    const std::string& text = index20000();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_StoryIndexJsonTree)->Unit(benchmark::kMillisecond);

void BM_StoryIndexCatalog(benchmark::State& state) {
    const std::string& text = index20000();
    for (auto _ : state)
        benchmark::DoNotOptimize(StoryIndexParser::catalog(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_StoryIndexCatalog)->Unit(benchmark::kMillisecond);

void BM_StoryIndexFilterSearch(benchmark::State& state) {
    auto parsed = StoryIndexParser::catalog(index20000());
    // Ends the benchmark with the parser's own message, before the catalog is dereferenced.
    if (!parsed) return state.SkipWithError(parsed.error().message.c_str());
    const StoryCatalog& catalog = *parsed;
    for (auto _ : state)
        benchmark::DoNotOptimize(StoryIndexParser::filteredSections(catalog, "story 3", {}, {"play-fn"}));
}
BENCHMARK(BM_StoryIndexFilterSearch)->Unit(benchmark::kMillisecond);

// The same call with an empty query and no tags, giving a baseline to compare the search with.
void BM_StoryIndexFilterNothing(benchmark::State& state) {
    auto parsed = StoryIndexParser::catalog(index20000());
    if (!parsed) return state.SkipWithError(parsed.error().message.c_str());
    const StoryCatalog& catalog = *parsed;
    for (auto _ : state)
        benchmark::DoNotOptimize(StoryIndexParser::filteredSections(catalog, "", {}, {}));
}
BENCHMARK(BM_StoryIndexFilterNothing)->Unit(benchmark::kMillisecond);

void BM_StoryIndexListing(benchmark::State& state) {
    const std::string& text = index20000();
    for (auto _ : state)
        benchmark::DoNotOptimize(StoryIndexParser::compactListing(text, "component12", {}, 0, 50));
}
BENCHMARK(BM_StoryIndexListing)->Unit(benchmark::kMillisecond);

} // namespace
