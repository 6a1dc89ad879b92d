#include "bench/GeneratedDocument.h"

#include <string>

namespace morvex::bench {

namespace {

constexpr int kRowLength = 100;
constexpr double kColumnStride = 420;
constexpr double kRowStride = 880;

} // namespace

MorvexDocument generatedStoryDocument(int itemCount, int commentCount) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Generated";
    document.pages = {CanvasPage::initial()};
    for (int i = 0; i < itemCount; ++i) {
        auto name = "Item " + std::to_string(i);
        StoryArtboardContent story{
            "http://127.0.0.1:6006", "button--primary", {{"label", name}}, {}, "desktop"};
        document.items.push_back(CanvasNode::make(name, (i % kRowLength) * kColumnStride,
                                                  (i / kRowLength) * kRowStride, 375, 812, story));
    }
    for (int i = 0; i < commentCount && !document.items.empty(); ++i) {
        CanvasComment comment;
        comment.id = Uuid::random();
        comment.itemID = document.items[static_cast<std::size_t>(i) % document.items.size()].id;
        comment.text = "Comment " + std::to_string(i);
        comment.createdAt = Date::now();
        document.comments.push_back(comment);
    }
    return document;
}

} // namespace morvex::bench
