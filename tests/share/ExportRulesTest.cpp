/*
 * Checks the rules that decide what an export contains and what it is called, using nodes built in
 * memory with no window or model. The choice of nodes comes first; the line of titles, the file
 * name and the HTML check then work on the chosen list.
 */
#include "share/ExportRules.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// With html false the node holds a story, the content kind that cannot be saved as HTML.
CanvasNode exportItem(std::string title, bool html = true) {
    if (html) return CanvasNode::make(std::move(title), 0, 0, 10, 10, HTMLArtboardContent{.html = "<p/>"});
    return CanvasNode::make(std::move(title), 0, 0, 10, 10, StoryArtboardContent{});
}

std::vector<std::string> titlesOf(const std::vector<CanvasNode>& nodes) {
    std::vector<std::string> titles;
    for (const auto& node : nodes)
        titles.push_back(node.title);
    return titles;
}

TEST(ExportRulesTest, ExportItemsFollowSelectionAndScopeChoice) {
    auto a = exportItem("A"), b = exportItem("B"), c = exportItem("C");
    std::vector<CanvasNode> page{a, b, c};
    Uuid elsewhere = Uuid::random();
    struct Case {
        std::string name;
        std::set<Uuid> selection;
        bool entireCanvas;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing selected", {}, false, {"A", "B", "C"}},
        {"selection in page order", {c.id, a.id}, false, {"A", "C"}},
        {"whole page chosen", {b.id}, true, {"A", "B", "C"}},
        {"only other pages' items", {elsewhere}, false, {}},
        {"other pages' items, whole page", {elsewhere}, true, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside this loop "c" is the case, not the node of the same name above. Titles are
        // compared in order: selecting C and A still gives A, C, since the page sets the order.
        EXPECT_EQ(titlesOf(exportNodes(page, c.selection, c.entireCanvas)), c.expected);
    }
}

TEST(ExportRulesTest, ScopeAndItemLineTexts) {
    EXPECT_EQ(exportScope(0), "Current page");
    EXPECT_EQ(exportScope(1), "1 selected frame");
    EXPECT_EQ(exportScope(12), "12 selected frames");

    EXPECT_EQ(exportItemLine({}), "");
    EXPECT_EQ(exportItemLine({exportItem("A")}), "A");
    EXPECT_EQ(exportItemLine({exportItem("A"), exportItem("B"), exportItem("C")}), "A, B, C");
    // Three titles are shown in full; a fourth is replaced by an ellipsis.
    EXPECT_EQ(exportItemLine({exportItem("A"), exportItem("B"), exportItem("C"), exportItem("D")}),
              "A, B, C\u2026");
}

TEST(ExportRulesTest, FileNameIsTheOneItemsElseTheDocumentsWithoutSlashes) {
    EXPECT_EQ(exportFileName({exportItem("Hero")}, "Team/Home", ".png"), "Hero.png");
    EXPECT_EQ(exportFileName({exportItem("A"), exportItem("B")}, "Team/Home", ".png"), "Team-Home.png");
    EXPECT_EQ(exportFileName({exportItem("a/b")}, "Doc", ".html"), "a-b.html");
    // With no items the document's title is used, as with several.
    EXPECT_EQ(exportFileName({}, "Doc", ".html"), "Doc.html");
}

TEST(ExportRulesTest, HTMLOnlyForHTMLFrames) {
    EXPECT_TRUE(exportsAsHTML({exportItem("A"), exportItem("B")}));
    EXPECT_FALSE(exportsAsHTML({exportItem("A"), exportItem("Story", false)}));
    // An empty list contains nothing that rules HTML out, so a caller that needs something to
    // export must check for emptiness itself.
    EXPECT_TRUE(exportsAsHTML({}));
}

} // namespace
} // namespace morvex
