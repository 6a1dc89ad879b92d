/*
 * Builds large documents in memory for benchmarks to work on. Both generators start from the same
 * empty document with one page and append items whose place follows from their index alone, left
 * to right in rows. The story generator then hangs comments on the items it has made. Document and
 * comment ids are random and comments carry the current time, so two calls do not give identical
 * documents.
 */
#include "bench/GeneratedDocument.h"

#include <string>

namespace morvex::bench {

namespace {

constexpr int kRowLength = 100;
// Strides run from corner to corner, so they must exceed the item's size or neighbours overlap. A
// column leaves 45 beside a story 375 wide and 20 beside a card 400 wide. The rows leave 68 under
// a story and 40 under a card.
constexpr double kColumnStride = 420;
constexpr double kRowStride = 880;
constexpr double kCardRowStride = 340;

MorvexDocument emptyDocument() {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Generated";
    document.pages = {CanvasPage::initial()};
    return document;
}

std::string cardHTML(int i) {
    // Steps round the colour wheel: card 1 gets hue 37 and card 10 gets 370 % 360 = 10. Hues
    // repeat after 360 cards, but the number in the heading still keeps each card's HTML
    // different.
    auto hue = std::to_string(i * 37 % 360);
    return "<div style=\"font: 14px sans-serif; margin: 16px; padding: 12px; border-radius: 8px; "
           "background: hsl(" +
           hue + " 60% 92%)\"><h3>Card " + std::to_string(i) +
           "</h3><p>A drafted component with a heading, text and a button.</p>"
           "<button style=\"padding: 6px 12px; border: 0; border-radius: 4px; background: hsl(" +
           hue + " 60% 45%); color: white\">Action</button></div>";
}

} // namespace

MorvexDocument generatedStoryDocument(int itemCount, int commentCount) {
    MorvexDocument document = emptyDocument();
    for (int i = 0; i < itemCount; ++i) {
        auto name = "Item " + std::to_string(i);
        StoryArtboardContent story{
            "http://127.0.0.1:6006", "button--primary", {{"label", name}}, {}, "desktop"};
        document.items.push_back(CanvasNode::make(name, (i % kRowLength) * kColumnStride,
                                                  (i / kRowLength) * kRowStride, 375, 812, story));
    }
    // Comments go to the items in order and wrap round when there are more of them: with 10 items,
    // comment 12 lands on item 2. The check for an empty document also prevents a remainder by
    // zero.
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

MorvexDocument generatedHTMLDocument(int itemCount) {
    MorvexDocument document = emptyDocument();
    for (int i = 0; i < itemCount; ++i)
        document.items.push_back(
            CanvasNode::make("Card " + std::to_string(i), (i % kRowLength) * kColumnStride,
                             (i / kRowLength) * kCardRowStride, 400, 300, HTMLArtboardContent{cardHTML(i)}));
    return document;
}

} // namespace morvex::bench
