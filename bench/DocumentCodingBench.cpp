/*
 * Times the encoding, decoding, opening and saving of generated story documents, in part against
 * Node doing the same work on the same file. The benchmarks with an argument build a document of
 * that size in memory. The others share one 10,000-item file, which the first of them to run
 * writes to a scratch folder and has Node time. Where Node is the yardstick, its figure and the
 * work to be timed go together to timedAgainstNode. The scratch folder is removed when the process
 * exits.
 */
#include "NodeJsonTiming.h"
#include "bench/GeneratedDocument.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/JsonElementFields.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

constexpr int kFileItems = 10'000;
constexpr int kNodeRepetitions = 20;

// Declared ahead because the two functions need each other: scratchFolder registers this one for
// exit, and this one asks scratchFolder for the path.
void removeScratchFolder();

const fs::path& scratchFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "morvex-coding-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the string's own buffer, so afterwards pattern holds the
        // name of the folder that was made.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        return fs::path(pattern);
    }();
    // Registered once, and only after folder is constructed. Exit undoes things in reverse order,
    // so the removal runs while the path still exists.
    [[maybe_unused]] static const int cleanup = std::atexit(removeScratchFolder);
    return folder;
}

void removeScratchFolder() {
    // With an error code remove_all reports a file system failure instead of throwing, and an
    // exception leaving an exit handler would end the process through std::terminate.
    std::error_code ignored;
    fs::remove_all(scratchFolder(), ignored);
}

// The 10,000-item document as a file, and what Node takes to read and write it.
struct DocumentFile {
    fs::path path;
    MorvexDocument document;
    // Length of the encoded text, from which the benchmarks of this file work out their
    // throughput.
    std::size_t bytes = 0;
    // Empty when Node gave no times. Benchmarks that compare against it must check before reading
    // a phase.
    std::optional<NodeJsonTimes> node;
};

// The first caller pays for generating, writing and the Node runs, so call this before the timed
// loop, as the benchmarks here do. If a step throws, the static stays unset and the next call
// starts again.
const DocumentFile& documentFile() {
    static const DocumentFile file = [] {
        DocumentFile made;
        made.path = scratchFolder() / "Generated.morvex";
        // A fifth as many comments as items: 2,000 for the 10,000. The benchmarks that take a size
        // keep the same share.
        made.document = bench::generatedStoryDocument(kFileItems, kFileItems / 5);
        auto text = encodeMorvexDocument(made.document, DocumentLayout::pretty);
        if (!text || !writeFileAtomically(made.path, *text))
            throw std::runtime_error("cannot write the document");
        made.bytes = text->size();
        // Node is given the path, so the file must be written before this.
        made.node = nodeJsonTimes(made.path, kNodeRepetitions);
        return made;
    }();
    return file;
}

void BM_EncodeDocument(benchmark::State& state) {
    auto doc =
        bench::generatedStoryDocument(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeMorvexDocument(doc, DocumentLayout::pretty));
}
BENCHMARK(BM_EncodeDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument(benchmark::State& state) {
    // Encoded once outside the loop, so that only the decoding is timed.
    auto text = *encodeMorvexDocument(
        bench::generatedStoryDocument(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 5)),
        DocumentLayout::pretty);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeMorvexDocument(text));
    // Bytes per pass times passes, which the library turns into bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_DecodeDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Open: the file read and decoded, against readFileSync + JSON.parse.
void BM_OpenDocumentFileAgainstNode(benchmark::State& state) {
    const auto& file = documentFile();
    if (!file.node) state.SkipWithError("node did not run");
    // Without Node an empty optional is passed on, so that file.node is not dereferenced when it
    // holds nothing.
    timedAgainstNode(state, file.node ? std::optional(file.node->open) : std::nullopt, [&] {
        auto document = decodeMorvexDocument(*readFile(file.path));
        if (!document) state.SkipWithError("the document did not read");
        benchmark::DoNotOptimize(document);
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(file.bytes) * state.iterations());
}
BENCHMARK(BM_OpenDocumentFileAgainstNode)->Unit(benchmark::kMillisecond);

// The steps of opening on their own: the file's bytes, and their parse
// before any record is built.
void BM_ReadDocumentFileBytes(benchmark::State& state) {
    const auto& file = documentFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(readFile(file.path));
    state.SetBytesProcessed(static_cast<std::int64_t>(file.bytes) * state.iterations());
}
BENCHMARK(BM_ReadDocumentFileBytes)->Unit(benchmark::kMillisecond);

void BM_ParseDocumentText(benchmark::State& state) {
    const auto& file = documentFile();
    // The text is read once, ahead of the loop, so disk time stays out of the parse.
    auto text = *readFile(file.path);
    // One parser serves all passes. simdjson keeps its buffers between documents, so later passes
    // do not pay for allocating them again.
    simdjson::dom::parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonElements(parser, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(file.bytes) * state.iterations());
}
BENCHMARK(BM_ParseDocumentText)->Unit(benchmark::kMillisecond);

// The text alone, against JSON.stringify of the same document.
void BM_EncodeDocumentAgainstNode(benchmark::State& state) {
    const auto& file = documentFile();
    if (!file.node) state.SkipWithError("node did not run");
    timedAgainstNode(state, file.node ? std::optional(file.node->stringify) : std::nullopt, [&] {
        benchmark::DoNotOptimize(encodeMorvexDocument(file.document, DocumentLayout::pretty));
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(file.bytes) * state.iterations());
}
BENCHMARK(BM_EncodeDocumentAgainstNode)->Unit(benchmark::kMillisecond);

// Save: encoded and written atomically (fsync, rename), against
// JSON.stringify and the same steps in Node.
void BM_SaveDocumentFileAgainstNode(benchmark::State& state) {
    const auto& file = documentFile();
    if (!file.node) state.SkipWithError("node did not run");
    // Saved under a name of its own, because the other benchmarks go on reading the shared file.
    // Each pass replaces the copy of the pass before.
    auto copy = scratchFolder() / "Saved.morvex";
    timedAgainstNode(state, file.node ? std::optional(file.node->save) : std::nullopt, [&] {
        auto text = encodeMorvexDocument(file.document, DocumentLayout::pretty);
        if (!text || !writeFileAtomically(copy, *text)) state.SkipWithError("the document did not save");
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(file.bytes) * state.iterations());
}
BENCHMARK(BM_SaveDocumentFileAgainstNode)->Unit(benchmark::kMillisecond);

// The goal's own figure: one open and one save of the file, against
// readFileSync + JSON.parse and then JSON.stringify + the atomic write.
void BM_OpenAndSaveDocumentFileAgainstNode(benchmark::State& state) {
    const auto& file = documentFile();
    if (!file.node) state.SkipWithError("node did not run");
    // Node's open and save are added phase by phase, wall time to wall time and CPU to CPU. An
    // open of 40 ms and a save of 60 ms make a yardstick of 100 ms.
    std::optional<NodeJsonTimes::Phase> node;
    if (file.node)
        node = NodeJsonTimes::Phase{file.node->open.wallMs + file.node->save.wallMs,
                                    file.node->open.cpuMs + file.node->save.cpuMs};
    auto copy = scratchFolder() / "Reopened.morvex";
    timedAgainstNode(state, node, [&] {
        auto document = decodeMorvexDocument(*readFile(file.path));
        // Returns from this pass of the lambda, not from the benchmark. It has to leave here
        // because the encoding below dereferences the document.
        if (!document) return state.SkipWithError("the document did not read");
        auto text = encodeMorvexDocument(*document, DocumentLayout::pretty);
        if (!text || !writeFileAtomically(copy, *text)) state.SkipWithError("the document did not save");
    });
    // Doubled because each pass reads the document once and writes it once, the written text being
    // counted at the file's size.
    state.SetBytesProcessed(2 * static_cast<std::int64_t>(file.bytes) * state.iterations());
}
BENCHMARK(BM_OpenAndSaveDocumentFileAgainstNode)->Unit(benchmark::kMillisecond);

} // namespace
