/*
 * Checks the HTML documents generated for new frames, texts, shapes and images, and for a layer
 * detached from another frame. An element description, a size and a name go in, and the tests
 * compare the markup that comes out, either whole or by the fragment that matters. Images
 * additionally pass through an importer supplied by the caller, which may replace a local file
 * with a stored reference. Exact strings are expected, so a change in spacing or attribute order
 * fails these tests too.
 */
#include "document/HTMLFrameContent.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace morvex {
namespace {

// Text, fill, colour and font size are set for every kind, so a document that used a field its
// kind should ignore would show it.
HTMLFrameElement element(HTMLFrameElement::Kind kind) {
    HTMLFrameElement made;
    made.kind = kind;
    made.text = "Text";
    made.fill = "#FFFFFF";
    made.color = "#202020";
    made.fontSize = 20;
    return made;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HTMLFrameContentTest, EveryDocumentSharesTheShellAndFillsTheArtboard) {
    // The whole document is compared just once, here; the other tests look for fragments and rely
    // on this one for the shell around them.
    auto content = HTMLFrameContent::content(element(HTMLFrameElement::Kind::frame), {160, 120}, "Frame");
    EXPECT_EQ(content.html,
              "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
              "content=\"width=device-width,initial-scale=1\">\n<style>html,body{margin:0;width:100%;"
              "height:100%;overflow:hidden}*{box-sizing:border-box}</style></head>\n<body><main "
              "data-morvex-design-root style=\"position:relative;width:100%;height:100%;"
              "background:#FFFFFF\"></main></body></html>");
    EXPECT_FALSE(content.useDesignSystem);
    EXPECT_EQ(content.stylesheetPath, "src/styles.css");
    // The size never enters the document.
    EXPECT_EQ(HTMLFrameContent::content(element(HTMLFrameElement::Kind::frame), {9, 9}, "Frame").html,
              content.html);
}

TEST(HTMLFrameContentTest, TextIsEscapedPlacedAtTheCornerAndSizedToItsContent) {
    HTMLFrameElement text = element(HTMLFrameElement::Kind::text);
    // A whole number is expected to come out as "16.0px", with its decimal, as cssNumber writes
    // it.
    text.fontSize = 16;
    text.text = "<b>bold</b> & 'quoted'";
    auto html = HTMLFrameContent::content(text, {180, 32}, "Tom & Jerry").html;
    // The root behind a text is transparent although the element has a white fill, so the fill
    // must be ignored for this kind.
    EXPECT_TRUE(contains(html, "background:transparent\">"));
    // The ampersand has to be escaped before the angle brackets, or &lt; would turn into &amp;lt;.
    // Single quotes may stay, as the text is not inside an attribute.
    EXPECT_TRUE(contains(
        html, "<p data-morvex-kind=\"text\" data-morvex-name=\"Tom &amp; Jerry\" "
              "data-morvex-text-sizing=\"auto-width\" style=\"position:absolute;box-sizing:border-box;"
              "left:0.0px;top:0.0px;width:max-content;height:auto;margin:0;font:16.0px system-ui;"
              "color:#202020;white-space:pre-wrap;\">&lt;b&gt;bold&lt;/b&gt; &amp; 'quoted'</p>"));
}

TEST(HTMLFrameContentTest, AShapeFillsItsArtboardAndItsFillCannotLeaveTheAttribute) {
    HTMLFrameElement shape = element(HTMLFrameElement::Kind::shape);
    // The value ends up in a style attribute delimited by double quotes. Left as they are, its own
    // quotes would close the attribute early and the rest would be read as further attributes.
    shape.fill = "url(\"a.png\")";
    auto html = HTMLFrameContent::content(shape, {160, 120}, "Shape").html;
    EXPECT_TRUE(contains(html,
                         "<div data-morvex-kind=\"shape\" data-morvex-name=\"Shape\" "
                         "style=\"position:absolute;box-sizing:border-box;left:0.0px;top:0.0px;"
                         "width:100%;height:100%;margin:0;background:url(&quot;a.png&quot;);\"></div>"));
}

TEST(HTMLFrameContentTest, ImageSourcesKeepRemoteURLsAndStoreLocalFiles) {
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> stored;
        std::string source;
        bool imports;
    };
    // Only file URLs reach the importer. If it returns nothing, the original address is kept, so
    // the element still has a source; text that is no URL is passed through unchanged.
    const std::vector<Case> cases{
        {"http", "http://example.com/a.png", std::nullopt, "http://example.com/a.png", false},
        {"data", "data:image/png;base64,AAAA", std::nullopt, "data:image/png;base64,AAAA", false},
        {"not a URL", "just a name.png", std::nullopt, "just a name.png", false},
        {"a stored file", "file:///tmp/a.png", "morvex-asset://stored/abc.png",
         "morvex-asset://stored/abc.png", true},
        {"a file that cannot be read", "file:///tmp/missing.png", std::nullopt, "file:///tmp/missing.png",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTMLFrameElement image = element(HTMLFrameElement::Kind::image);
        image.imageURL = c.url;
        std::vector<std::filesystem::path> imported;
        // The importer records each call and answers with the row's result. It holds references to
        // locals of this loop pass, so it must not be used after it.
        FrameImageImporter importer = [&](const std::filesystem::path& file) {
            imported.push_back(file);
            return c.stored;
        };
        auto html = HTMLFrameContent::content(image, {10, 10}, "Photo \"1\"", importer).html;
        // The name is used twice, as layer name and as alternative text, and its quotes must be
        // escaped in both.
        EXPECT_TRUE(contains(html, "<img data-morvex-kind=\"image\" data-morvex-name=\"Photo &quot;1&quot;\" "
                                   "alt=\"Photo &quot;1&quot;\" src=\"" +
                                       c.source + "\" style=\""));
        // The count tells apart an importer that was called and failed from one that was never
        // called, since both leave the same address in the markup.
        EXPECT_EQ(imported.size(), c.imports ? 1u : 0u);
    }
}

TEST(HTMLFrameContentTest, ADetachedLayerIsScopedToTheRootAndStretchedOverIt) {
    auto html = HTMLFrameContent::detachedDocument("<div class=\"card\">A & B</div>", "").html;
    // With no styles given, the scope rule is still written, just with an empty body. The scope
    // keeps a detached layer's styles from reaching anything outside the design root.
    EXPECT_TRUE(contains(html, "<style>\n@scope ([data-morvex-design-root]) {  }\n"));
    // The direct child is stretched by a rule with !important, so it wins over ordinary
    // declarations the layer brings along. Style elements are excluded, as they are children of
    // the root as well.
    EXPECT_TRUE(contains(html, "[data-morvex-design-root]>:not(style){position:absolute!important;"));
    // The layer's own markup is taken as it is.
    EXPECT_TRUE(contains(html, "</style><div class=\"card\">A & B</div></main>"));
}

TEST(HTMLFrameContentTest, KindsAndNumbersReadAndWriteExactly) {
    EXPECT_EQ(htmlFrameElementKindFromString("shape"), HTMLFrameElement::Kind::shape);
    // Matching is case sensitive, and an unknown word gives no value instead of a default kind.
    EXPECT_EQ(htmlFrameElementKindFromString("Frame"), std::nullopt);
    EXPECT_EQ(htmlFrameElementKindFromString("circle"), std::nullopt);
    // Whole numbers keep one decimal, and 0.1 is written in its shortest form and not with the
    // digits of its binary approximation.
    EXPECT_EQ(HTMLFrameContent::cssNumber(0), "0.0");
    EXPECT_EQ(HTMLFrameContent::cssNumber(16), "16.0");
    EXPECT_EQ(HTMLFrameContent::cssNumber(12.5), "12.5");
    EXPECT_EQ(HTMLFrameContent::cssNumber(0.1), "0.1");
}

} // namespace
} // namespace morvex
