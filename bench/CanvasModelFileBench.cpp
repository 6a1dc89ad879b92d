#include "NodeJsonTiming.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

constexpr int kItems = 10'000;
constexpr int kComments = 2'000;
constexpr int kPages = 5;
constexpr int kImages = 10;

fs::path makeScratchHome() {
    std::string pattern = (fs::temp_directory_path() / "morvex-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    return pattern;
}

void removeScratchHome();

// HOME and the XDG folders in a scratch folder, so settings, recovery
// copies and stored images never touch the developer's own.
const fs::path& scratchHome() {
    static const fs::path home = makeScratchHome();
    // Registered once the path exists, so it runs before the path is destroyed.
    [[maybe_unused]] static const int cleanup = std::atexit(removeScratchHome);
    return home;
}

void removeScratchHome() {
    std::error_code ignored;
    fs::remove_all(scratchHome(), ignored);
}

// A project document: stories, HTML frames showing stored images and design
// pages, spread over several pages, with comments on the first items.
MorvexDocument generatedDocument() {
    const auto repository = scratchHome() / "repo";
    fs::create_directories(repository / ".git");

    std::vector<std::string> images;
    for (int i = 0; i < kImages; ++i)
        images.push_back(*FrameAssetHandler::store(std::string(50'000, static_cast<char>('a' + i)), "png"));

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Generated";
    document.workspace = WorkspaceConnection{"repo", repository.string(),     {},
                                             ".",    "http://localhost:6006", {"npm", "run", "storybook"}};
    for (int p = 0; p < kPages; ++p)
        document.pages.push_back(CanvasPage{Uuid::random(), "Page " + std::to_string(p)});
    for (int i = 0; i < kItems; ++i) {
        auto name = "Item " + std::to_string(i);
        CanvasNode::Content content;
        if (i % 10 < 7) {
            content = StoryArtboardContent{
                "http://localhost:6006", "button--primary", {{"label", name}}, {}, "desktop"};
        } else if (i % 10 < 9) {
            content = HTMLArtboardContent{"<main><img src=\"morvex-asset://stored/" +
                                              images[static_cast<std::size_t>(i) % images.size()] + "\"><p>" +
                                              name + "</p></main>",
                                          false, "src/styles.css"};
        } else {
            LiveDesignPageContent page;
            page.slug = "page-" + std::to_string(i);
            page.storyTitle = "Design pages/" + name;
            page.baseURL = "http://localhost:6006";
            page.source = "import { Button } from '" + (repository / "src/Button.tsx").string() +
                          "'\nexport function Page() { return <Button>" + name + "</Button> }\n";
            content = page;
        }
        auto item = CanvasNode::make(name, i * 1.5, i * 0.25, 375, 812, content);
        item.pageID = document.pages[static_cast<std::size_t>(i) % document.pages.size()].id;
        document.items.push_back(std::move(item));
    }
    for (int i = 0; i < kComments; ++i) {
        CanvasComment comment;
        comment.id = Uuid::random();
        comment.itemID = document.items[static_cast<std::size_t>(i)].id;
        comment.text = "Comment " + std::to_string(i);
        comment.createdAt = Date::now();
        document.comments.push_back(comment);
    }
    return document;
}

// The generated document as a file, written once.
const fs::path& generatedFile() {
    static const fs::path file = [] {
        auto path = scratchHome() / "repo" / "Generated.morvex";
        auto bytes = encodeMorvexDocument(generatedDocument(), DocumentLayout::pretty);
        if (!bytes || !writeFileAtomically(path, *bytes))
            throw std::runtime_error("cannot write the document");
        return path;
    }();
    return file;
}

// What Node takes to read and write the same file, measured once.
const std::optional<NodeJsonTimes>& nodeTimes() {
    static const std::optional<NodeJsonTimes> times = nodeJsonTimes(generatedFile(), 20);
    return times;
}

std::optional<NodeJsonTimes::Phase> nodePhase(NodeJsonTimes::Phase NodeJsonTimes::*phase) {
    if (!nodeTimes()) return std::nullopt;
    return (*nodeTimes()).*phase;
}

// The model's whole opening of the file, against readFileSync + JSON.parse.
void BM_OpenDocument(benchmark::State& state) {
    const auto& file = generatedFile();
    ManualMainQueue queue;
    timedAgainstNode(state, nodePhase(&NodeJsonTimes::open), [&] {
        CanvasModel model{queue};
        if (!model.open(file)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(model.allItems().size());
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

// The model's whole save, against JSON.stringify and an atomic write in Node.
void BM_SaveDocument(benchmark::State& state) {
    const auto& file = generatedFile();
    ManualMainQueue queue;
    CanvasModel model{queue};
    if (!model.open(file)) state.SkipWithError("open failed");
    timedAgainstNode(state, nodePhase(&NodeJsonTimes::save), [&] {
        if (!model.save()) state.SkipWithError("save failed");
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

// One edit and the autosave it schedules, as the person sees it after 350 ms.
void BM_EditAndAutosave(benchmark::State& state) {
    const auto& file = generatedFile();
    ManualMainQueue queue;
    CanvasModel model{queue};
    if (!model.open(file)) state.SkipWithError("open failed");
    int edit = 0;
    // Times what the main thread spends; the write itself runs on a worker.
    for (auto _ : state) {
        model.setCanvasGlobals({{"edit", std::to_string(++edit)}});
        queue.advance(std::chrono::milliseconds(350));
        state.PauseTiming();
        while (model.isSaving() || model.fileSync().isBusy()) {
            queue.runPending();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (model.isDirty()) state.SkipWithError("autosave failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditAndAutosave)->Unit(benchmark::kMillisecond);

} // namespace
