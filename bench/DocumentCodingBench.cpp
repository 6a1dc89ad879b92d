#include "document/DocumentCoding.h"

#include <benchmark/benchmark.h>

using namespace morvex;

namespace {

MorvexDocument generatedDocument(int itemCount, int commentCount) {
    MorvexDocument doc;
    doc.id = Uuid::random();
    doc.title = "Generated";
    doc.pages = {CanvasPage::initial()};
    for (int i = 0; i < itemCount; ++i) {
        StoryArtboardContent story{"http://127.0.0.1:6006",
                                   "button--primary",
                                   {{"label", "Item " + std::to_string(i)}},
                                   {},
                                   "desktop"};
        doc.items.push_back(
            CanvasNode::make("Item " + std::to_string(i), i * 1.5, i * 0.25, 375, 812, story));
    }
    for (int i = 0; i < commentCount; ++i) {
        CanvasComment comment;
        comment.id = Uuid::random();
        comment.itemID = doc.items[static_cast<std::size_t>(i) % doc.items.size()].id;
        comment.text = "Comment " + std::to_string(i);
        comment.createdAt = Date::now();
        doc.comments.push_back(comment);
    }
    return doc;
}

void BM_EncodeDocument(benchmark::State& state) {
    auto doc = generatedDocument(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeMorvexDocument(doc, DocumentLayout::pretty));
}
BENCHMARK(BM_EncodeDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument(benchmark::State& state) {
    auto text = *encodeMorvexDocument(
        generatedDocument(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 5)),
        DocumentLayout::pretty);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeMorvexDocument(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_DecodeDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
