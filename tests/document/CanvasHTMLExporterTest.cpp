/*
 * Pins the exact text of exported pages. A single chosen frame comes out as its own markup,
 * several frames as a page with one inline frame each, no match as the same page left empty, and a
 * selection with a live component as an error. Expected pages are put together from a fixed shell,
 * so a change to the exporter's shell has to be made here as well.
 */
#include "document/CanvasHTMLExporter.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

CanvasNode exportFrame(std::string title, double x, double y, double width, double height, std::string html) {
    return CanvasNode::make(std::move(title), x, y, width, height,
                            HTMLArtboardContent{.html = std::move(html)});
}

// A story stands for a live component, the kind of content the exporter refuses.
CanvasNode exportStory(std::string title) {
    return CanvasNode::make(std::move(title), 0, 0, 100, 100, StoryArtboardContent{});
}

// Pages are compared character by character, so the line breaks and the order of the style rules
// here are part of the expectation.
std::string exportPageAround(const std::string& frames) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\">\n<style>html,body{margin:0;width:100%;height:100%"
           ";"
           "overflow:hidden}*{box-sizing:border-box}</style></head>\n<body><main data-morvex-design-root "
           "style=\"position:relative;width:100%;height:100%;background:transparent\">" +
           frames + "</main></body></html>";
}

TEST(CanvasHTMLExporterTest, OneFrameIsItsOwnMarkupUnchanged) {
    auto frame = exportFrame("Hero", 10, 20, 300, 200, "<p class=\"a\">Tom &amp; Jerry</p>");
    auto other = exportFrame("Other", 0, 0, 10, 10, "<p>x</p>");
    // The random id matches no item and does not count, so this is still a single frame, and its
    // position at 10, 20 leaves no trace in the output.
    auto page = CanvasHTMLExporter::document({other, frame}, {frame.id, Uuid::random()});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, "<p class=\"a\">Tom &amp; Jerry</p>");
}

TEST(CanvasHTMLExporterTest, SeveralFramesArePlacedAsOnTheCanvasTopDown) {
    auto first = exportFrame("First", 0, 0, 100, 50, "<b>1</b>");
    auto second = exportFrame("Second", 200, 100, 100, 50, "<i>2</i>");
    auto unselected = exportFrame("Elsewhere", -500, 900, 10, 10, "<u>3</u>");
    // The ids are given in the other order, yet the frames come out as the item list has them. The
    // unselected frame does not widen the bounds: the upper edge is 100 + 50 = 150, so First gets
    // top 150 - 50 = 100.
    auto page = CanvasHTMLExporter::document({first, unselected, second}, {second.id, first.id});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page,
              exportPageAround("<iframe title=\"First\" srcdoc=\"&lt;b&gt;1&lt;/b&gt;\" "
                               "style=\"position:absolute;left:0.0px;top:100.0px;width:100.0px;height:50.0px;"
                               "border:0\"></iframe>"
                               "<iframe title=\"Second\" srcdoc=\"&lt;i&gt;2&lt;/i&gt;\" "
                               "style=\"position:absolute;left:200.0px;top:0.0px;width:100.0px;height:50.0px;"
                               "border:0\"></iframe>"));
}

TEST(CanvasHTMLExporterTest, TitlesAndMarkupAreEscapedOnceMoreInAttributes) {
    // The left edge is -12.5 and the upper edge 0.25 + 30 = 30.25. B, at 0, 0 with height 1,
    // therefore gets left 12.5 and top 30.25 - 1 = 29.25.
    auto first = exportFrame("Tom & \"Jerry\" <3>", -12.5, 0.25, 40, 30, "<a title=\"x\">&lt;&amp;</a>");
    auto second = exportFrame("B", 0, 0, 1, 1, "");
    auto page = CanvasHTMLExporter::document({first, second}, {first.id, second.id});
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(
        page->find("<iframe title=\"Tom &amp; &quot;Jerry&quot; &lt;3&gt;\" "
                   "srcdoc=\"&lt;a title=&quot;x&quot;&gt;&amp;lt;&amp;amp;&lt;/a&gt;\" "
                   "style=\"position:absolute;left:0.0px;top:0.0px;width:40.0px;height:30.0px;border:0\">"),
        std::string::npos)
        << *page;
    EXPECT_NE(page->find("left:12.5px;top:29.25px;width:1.0px;height:1.0px"), std::string::npos) << *page;
}

TEST(CanvasHTMLExporterTest, LiveComponentsCannotBeExported) {
    auto frame = exportFrame("Frame", 0, 0, 10, 10, "<p/>");
    auto live = exportStory("Button");
    // One live item refuses the whole export, also when an ordinary frame is selected beside it.
    for (const auto& selection : {std::set<Uuid>{live.id}, std::set<Uuid>{frame.id, live.id}}) {
        auto page = CanvasHTMLExporter::document({frame, live}, selection);
        ASSERT_FALSE(page.has_value());
        EXPECT_EQ(page.error().message, "Export the React source for live component compositions.");
        EXPECT_EQ(page.error().code, "liveComponent");
    }
}

TEST(CanvasHTMLExporterTest, NothingSelectedGivesAnEmptyPage) {
    auto frame = exportFrame("Frame", 0, 0, 10, 10, "<p/>");
    EXPECT_EQ(CanvasHTMLExporter::document({frame}, {}), exportPageAround(""));
    EXPECT_EQ(CanvasHTMLExporter::document({frame}, {Uuid::random()}), exportPageAround(""));
}

TEST(CanvasHTMLExporterTest, LengthsAreShortestDecimalsWithAFraction) {
    struct Case {
        double value;
        std::string expected;
    };
    // Negative zero loses its sign, whole numbers gain a fraction, and 1e7 is written without an
    // exponent.
    const Case cases[] = {
        {0, "0.0"},   {-0.0, "0.0"},    {240, "240.0"},      {12.5, "12.5"},
        {0.1, "0.1"}, {-3.75, "-3.75"}, {1e7, "10000000.0"}, {1.0 / 3, "0.3333333333333333"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CanvasHTMLExporter::cssNumber(c.value), c.expected);
    }
}

} // namespace
} // namespace morvex
