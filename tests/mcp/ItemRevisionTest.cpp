/*
 * Pins down the revision of a canvas item, which is the SHA-256 of its JSON encoding. One test
 * fixes the encoded text to the letter, the other shows that changing a field moves the hash. Both
 * start from the same item, so a difference can come only from the change made.
 */
#include "mcp/tools/ItemRevision.h"

#include "platform/Sha256.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// The id is fixed because it is part of the encoding; a random one would give each call another
// revision.
CanvasNode baseItem() {
    return CanvasNode::make("Card", 10, 20, 300, 200, HTMLArtboardContent{"<a href=\"/docs\">Docs</a>"},
                            *Uuid::parse("0F0F0F0F-1111-4222-8333-444444444444"));
}

TEST(ItemRevisionTest, EncodingIsCompactSortedWithEscapedSlashes) {
    auto encoded = encodedItem(baseItem());
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded,
              R"({"content":{"html":"<a href=\"\/docs\">Docs<\/a>","stylesheetPath":"src\/styles.css",)"
              R"("type":"html","useDesignSystem":false},"height":200,)"
              R"("id":"0F0F0F0F-1111-4222-8333-444444444444","title":"Card","width":300,"x":10,"y":20})");
    auto revision = itemRevision(baseItem());
    ASSERT_TRUE(revision);
    EXPECT_EQ(*revision, sha256Hex(*encoded));
    // A digest of 32 bytes, written as two hex digits each.
    EXPECT_EQ(revision->size(), 64u);
}

TEST(ItemRevisionTest, AnyStoredChangeChangesTheRevision) {
    const auto base = *itemRevision(baseItem());
    EXPECT_EQ(*itemRevision(baseItem()), base) << "equal items, equal revisions";

    struct Case {
        std::string name;
        void (*change)(CanvasNode&);
    };
    // Design edits, kind and page have no key in the encoding above, so setting one must make it
    // appear there.
    const Case cases[] = {
        {"title", [](CanvasNode& item) { item.title = "Card 2"; }},
        {"position", [](CanvasNode& item) { item.x += 0.5; }},
        {"size", [](CanvasNode& item) { item.height = 201; }},
        {"markup", [](CanvasNode& item) { std::get<HTMLArtboardContent>(item.content).html += " "; }},
        {"design edits", [](CanvasNode& item) { item.designEdits = "{}"; }},
        {"kind", [](CanvasNode& item) { item.canvasKind = HTMLCanvasKind::text; }},
        {"page", [](CanvasNode& item) { item.pageID = Uuid::random(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = baseItem();
        c.change(item);
        EXPECT_NE(*itemRevision(item), base);
    }
}

} // namespace
} // namespace morvex
