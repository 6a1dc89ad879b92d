/*
 * Checks how a frame's markup is measured: total bytes, bytes spent on styles, embedded fonts and
 * embedded images, and the number of distinct linked addresses. Constructing FrameDiagnostics does
 * the measuring, and its payload and summary then present the same figures as JSON and as one line
 * of text. The table in the first test fixes the counting rules, including where measures overlap;
 * the later tests fix the order of addresses, the size threshold and the wording.
 */
#include "document/FrameDiagnostics.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(FrameDiagnosticsTest, MeasuresStylesEmbeddedDataAndLinks) {
    struct Case {
        std::string name;
        std::string html;
        std::uint64_t styleBytes;
        std::uint64_t fontBytes;
        std::uint64_t imageBytes;
        std::uint64_t linkedAssets;
    };
    const std::string font = "data:font/woff2;base64,AAAA";
    const std::string legacyFont = "data:application/vnd-ms-fontobject;base64,BB";
    const std::string image = "data:image/png;base64,iVBO";
    // Expected sizes are built from the very pieces that should count, so each row shows what is
    // included. In the second row these are the whole style block with its tags (28 bytes), the
    // attribute with its spaces and quotes (19), and the tail of data-style (9), which is matched
    // like a plain style attribute: 56 in all.
    const Case cases[] = {
        {"nothing", "", 0, 0, 0, 0},
        {"style block and attributes",
         "<STYLE media=\"x\">a{}</style><p style = 'color:red'>x</p><p data-style=\"x\">",
         std::string("<STYLE media=\"x\">a{}</style>").size() + std::string("style = 'color:red'").size() +
             std::string("style=\"x\"").size(),
         0, 0, 0},
        {"an unclosed style block counts nothing", "<style>a{}", 0, 0, 0, 0},
        {"a longer tag name is no style block", "<styles>a{}</style>", 0, 0, 0, 0},
        {"fonts inside styles are not style bytes", "<style>@font-face{src:url(" + font + ")}</style>",
         std::string("<style>@font-face{src:url(").size() + std::string(")}</style>").size(), font.size(), 0,
         0},
        // Every embedded font is taken off the style bytes, wherever it lies.
        {"a font type with any character for its dots", "<i style=\"x\" data-font=\"" + legacyFont + "\">", 0,
         legacyFont.size(), 0, 0},
        {"images are measured but stay in style bytes",
         "<div style=\"background:url(" + image + ")\"></div><img src='" + image + "'>",
         std::string("style=\"background:url(" + image + ")\"").size(), 0, image.size() * 2, 0},
        {"distinct addresses of url, src and href",
         "<img SRC=\"HTTPS://a.test/x.png\"><a href = 'http://b.test/'>b</a><b style=\"background:url( "
         "'morvex-asset://stored/abc')\"></b><img src=\"https://a.test/x.png\"><img "
         "data-src=\"https://c.test/\">",
         std::string("style=\"background:url( 'morvex-asset://stored/abc')\"").size(), 0, 0, 5},
        {"unquoted and relative values are not links", "<img src=https://a.test/x.png><a href=\"/local\">", 0,
         0, 0, 0},
    };
    // The trace adds the row's name to a failure, since every row runs through the same five
    // checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDiagnostics diagnostics(c.html);
        // The total is the full length of the input, embedded data included, so the other measures
        // are parts of it and may overlap.
        EXPECT_EQ(diagnostics.bytes, c.html.size());
        EXPECT_EQ(diagnostics.styleBytes, c.styleBytes);
        EXPECT_EQ(diagnostics.embeddedFontBytes, c.fontBytes);
        EXPECT_EQ(diagnostics.embeddedImageBytes, c.imageBytes);
        EXPECT_EQ(diagnostics.linkedAssets, c.linkedAssets);
    }
}

TEST(FrameDiagnosticsTest, ReferencedAddressesAreDistinctAndAscending) {
    // The address on b.test occurs both as a src and inside url(), yet is listed once, and a.test
    // comes first although it stands second in the markup.
    auto urls = referencedAssetURLs("<img src=\"https://b.test/2\"><img src=\"https://a.test/1\">"
                                    "<div style=\"background:url(https://b.test/2)\">");
    EXPECT_EQ(urls, (std::vector<std::string>{"https://a.test/1", "https://b.test/2"}));
}

TEST(FrameDiagnosticsTest, PayloadAndTheLargeThreshold) {
    EXPECT_EQ(FrameDiagnostics("").payload(), (nlohmann::json{{"bytes", 0},
                                                              {"styleBytes", 0},
                                                              {"embeddedFontBytes", 0},
                                                              {"embeddedImageBytes", 0},
                                                              {"linkedAssets", 0},
                                                              {"large", false}}));
    // The limit itself is not large yet: exactly 500,000 bytes gives false and one byte more gives
    // true.
    EXPECT_FALSE(FrameDiagnostics(std::string(500'000, 'a')).payload()["large"]);
    EXPECT_TRUE(FrameDiagnostics(std::string(500'001, 'a')).payload()["large"]);
}

TEST(FrameDiagnosticsTest, SummaryNamesEveryMeasureInOneLine) {
    std::string html = "<style>a{}</style><img src=\"data:image/png;base64,AAAA\">"
                       "<img src=\"https://a.test/x.png\">";
    FrameDiagnostics diagnostics(html);
    // The style block has 7 + 3 + 8 = 18 bytes and the data URL 22 + 4 = 26. The wording after the
    // link count is the same for 0 and for 1.
    EXPECT_EQ(diagnostics.summary(),
              std::to_string(html.size()) +
                  " bytes \u00B7 styles 18 \u00B7 fonts 0 \u00B7 images 26 \u00B7 1 linked assets");
    EXPECT_EQ(FrameDiagnostics("").summary(),
              "0 bytes \u00B7 styles 0 \u00B7 fonts 0 \u00B7 images 0 \u00B7 0 linked assets");
}

} // namespace
} // namespace morvex
