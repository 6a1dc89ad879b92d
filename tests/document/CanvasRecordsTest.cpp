/*
 * Tests the small rules attached to canvas records: a node's type name and title bar height, the
 * fixed first page, the texts of enumerators, and the ids derived for stories. The helpers build
 * nodes that differ only in the fields these rules read. The checks run on plain values, with no
 * model or file involved.
 */
#include "document/CanvasRecords.h"

#include "document/DesignPageSupport.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

CanvasNode nodeWith(CanvasNode::Content content, std::optional<HTMLCanvasKind> kind = std::nullopt) {
    auto node = CanvasNode::make("Anything", 0, 0, 100, 100, std::move(content));
    node.canvasKind = kind;
    return node;
}

LiveDesignPageContent pageContent(std::optional<BytesMap> files,
                                  std::optional<LiveDesignPageContent::Kind> kind = {}) {
    LiveDesignPageContent page;
    page.files = std::move(files);
    page.kind = kind;
    return page;
}

} // namespace

TEST(CanvasNode, TypeNameAndTitleBarByKindAndContent) {
    using Kind = LiveDesignPageContent::Kind;
    struct Case {
        const char* label;
        CanvasNode node;
        const char* typeName;
        double titleHeight;
    };
    // The canvas kind comes first: text, component and layer name the node and leave no title bar,
    // even on story content. Without a kind the content decides. For a design page a stored kind
    // wins; failing that, a single file makes it a local component.
    const Case cases[] = {
        {"html frame kind", nodeWith(HTMLArtboardContent{}, HTMLCanvasKind::frame), "Frame", 26},
        {"html without kind", nodeWith(HTMLArtboardContent{}), "Frame", 26},
        {"text layer", nodeWith(HTMLArtboardContent{}, HTMLCanvasKind::text), "Text", 0},
        {"loose kind wins over content", nodeWith(StoryArtboardContent{}, HTMLCanvasKind::component),
         "Component", 0},
        {"layer", nodeWith(HTMLArtboardContent{}, HTMLCanvasKind::layer), "Layer", 0},
        {"story", nodeWith(StoryArtboardContent{}), "Storybook component", 26},
        {"web page", nodeWith(WebPageContent{"https://example.com"}), "Frame", 26},
        {"design page, empty files", nodeWith(pageContent(BytesMap{})), "Frame", 26},
        {"design page, no files", nodeWith(pageContent(std::nullopt)), "Frame", 26},
        {"design page with a file", nodeWith(pageContent(BytesMap{{"fork/A.tsx", "x"}})), "Local component",
         26},
        {"stored kind beats files", nodeWith(pageContent(BytesMap{{"fork/A.tsx", "x"}}, Kind::design)),
         "Frame", 26},
        {"stored local component", nodeWith(pageContent(std::nullopt, Kind::localComponent)),
         "Local component", 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.node.typeName(), c.typeName);
        EXPECT_EQ(c.node.canvasTitleHeight(), c.titleHeight);
    }
}

TEST(CanvasPage, InitialPageIsFixed) {
    // The id is written out instead of being compared with firstID, so a change to the constant
    // itself fails here.
    EXPECT_EQ(CanvasPage::initial().id.toString(), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(CanvasPage::initial().title, "Page 1");
}

TEST(CanvasRecords, EnumerationTextsRoundTripAndRefuseOthers) {
    for (auto kind : {HTMLCanvasKind::frame, HTMLCanvasKind::text, HTMLCanvasKind::shape,
                      HTMLCanvasKind::image, HTMLCanvasKind::component, HTMLCanvasKind::layer})
        EXPECT_EQ(htmlCanvasKindFromString(toString(kind)), kind);
    // Case matters: "Frame" is a type name shown for nodes, not the text of HTMLCanvasKind::frame.
    // Unknown text gives no value, not a default kind.
    EXPECT_FALSE(htmlCanvasKindFromString("Frame"));
    EXPECT_FALSE(htmlCanvasKindFromString("group"));
    EXPECT_FALSE(contentKindFromString("designpage"));
    EXPECT_FALSE(commentStatusFromString("closed"));
    EXPECT_FALSE(designKindFromString("component"));
}

TEST(DesignPageSupport, StoryIDs) {
    EXPECT_EQ(designPagesHarnessStoryID(), "morvex-design-pages--preview");
    // Slash and space become hyphens and letters lower case. In the name, a capital inside it
    // starts a new word, and a digit stays with the word before it.
    EXPECT_EQ(designPageStoryID("Forms/Text Field", "WithLabel2Icons"),
              "forms-text-field--with-label2-icons");
    // The two spaces collapse into one hyphen, and the name's leading capital gets none of its
    // own.
    EXPECT_EQ(designPageStoryID("A  B/c", "X"), "a-b-c--x");
}
