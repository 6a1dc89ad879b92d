/*
 * Fills in one document by hand, from its own fields through seven items to two comments. The
 * comments refer to items by id, so the items are built first and kept in local variables until
 * their ids have been copied. Many of the numbers and strings sit at limits where writing and
 * reading them back tends to go wrong, so changing one to a rounder value takes a case away from
 * whatever compares the result.
 */
#include "RichDocumentFixture.h"

namespace morvex::test {

namespace {

// The bytes not listed are zero, and the last one is replaced by n. The cast keeps only the low
// eight bits, so n has to stay within 0 to 255 and differ for each record: 256 would give the same
// id as 0.
Uuid fixedID(int n) {
    std::array<std::uint8_t, 16> bytes{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6,
                                       0x47, 0x08, 0x89, 0x9A, 0xAB, 0xBC};
    bytes[15] = static_cast<std::uint8_t>(n);
    return Uuid(bytes);
}

// Quotes, backslashes, every escaped control character, one escaped as
// \u00XX, DEL, a slash, and characters of two, three and four bytes
// (including the line separator, which some writers escape).
const std::string kAwkwardText = "Quote \" back\\slash /path\n\ttab\b\f\r \x01\x1f\x7f é 日本 \xE2\x80\xA8 😀";

} // namespace

MorvexDocument richDocument() {
    MorvexDocument doc;
    doc.id = fixedID(1);
    doc.title = "Rich — " + kAwkwardText;
    doc.pages = {CanvasPage::initial(), CanvasPage{fixedID(2), "Flows ✓"}};
    // The keys are not listed in byte order, which would be the empty key, "Zeta", "alpha" and
    // "é".
    doc.globals = {{"Zeta", "upper first"}, {"alpha", "lower"}, {"é", "after ASCII"}, {"", "empty key"}};
    // The length of 10 is given because the bytes contain a zero. Without it the string would end
    // there and lose its last two bytes.
    doc.frameAssets = {{"b.png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10)}, {"a.svg", "<svg/>"}};
    doc.workspace = WorkspaceConnection{"app",         "/home/me/app",          "git@example.com:me/app.git",
                                        "packages/ui", "http://127.0.0.1:6006", {"npm", "run", "story book"}};

    StoryArtboardContent story{"http://127.0.0.1:6006",
                               "button--primary",
                               {{"label", kAwkwardText}, {"count", "3"}},
                               {{"theme", "dark"}},
                               "mobile"};
    auto storyNode = CanvasNode::make("Button / Primary", 10.5, -20, 375, 812, story, fixedID(10));
    // Negative zero equals zero but has its own sign bit, and 0.1 has no exact binary form.
    auto bareStory =
        CanvasNode::make("", -0.0, 0.1, 1, 1, StoryArtboardContent{"b", "s", {}, {}, {}}, fixedID(11));

    // These are the points at which ECMAScript's number formatting goes over to exponents: 1e-7 on
    // the small side and 1e21 on the large side.
    auto web = CanvasNode::make("Site", 1e-7, 1e21, 1200, 800, WebPageContent{"https://example.com/a?b=c&d"},
                                fixedID(12));
    web.pageID = fixedID(2);

    HTMLArtboardContent html{"<main data-morvex-design-root>\"hi\"</main>", true, "app/theme.css"};
    // 9007199254740993 is 2^53 + 1, which no double can hold, so the stored value is
    // 9007199254740992.
    auto htmlNode = CanvasNode::make("Text", 1.0 / 3.0, 9007199254740993.0, 0.5, 50, html, fixedID(13));
    htmlNode.canvasKind = HTMLCanvasKind::text;
    htmlNode.designEdits = R"({"version":1,"nodes":[],"removed":[]})";
    // The first coordinate is 2^60. It has nineteen digits but is exact as a double.
    auto plainHtml = CanvasNode::make("Plain", 1152921504606846976.0, -123456789012.5, 320, 240,
                                      HTMLArtboardContent{}, fixedID(14));

    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "checkout";
    page.storyTitle = "Design pages/Checkout";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export default function Page() { return <div/>; }\n";
    // Here too the length is needed: the string begins with a zero byte and would otherwise be
    // empty.
    page.files =
        BytesMap{{"fork/Button.tsx", "export const B = 1;\n"}, {"fork/logo.bin", std::string("\0\xfe", 2)}};
    page.args = StringMap{{"size", "large"}};
    page.viewport = "tablet";
    page.originStoryID = "button--primary";
    page.globals = StringMap{{"theme", "light"}};
    // 5e-324 is the smallest double above zero, and it turns into zero wherever subnormal numbers
    // are not kept.
    auto pageNode = CanvasNode::make("Checkout", 400, 5e-324, 768, 1024, page, fixedID(15));
    pageNode.pageID = CanvasPage::firstID;

    LiveDesignPageContent barePage;
    barePage.slug = "bare";
    barePage.storyTitle = "Design pages/Bare";
    barePage.storyID = "morvex-design-pages--preview";
    barePage.baseURL = "http://127.0.0.1:6006";
    // The first value is the largest finite double. The second is the sum of 0.1 and 0.2 in
    // doubles, and it needs all seventeen digits to be told from 0.3.
    auto barePageNode = CanvasNode::make("Bare", 1.7976931348623157e308, 0.30000000000000004, 100, 100,
                                         barePage, fixedID(16));

    doc.items = {storyNode, bareStory, web, htmlNode, plainHtml, pageNode, barePageNode};

    CanvasComment comment;
    comment.id = fixedID(20);
    comment.itemID = storyNode.id;
    comment.x = 50;
    comment.y = 30.75;
    comment.normalizedX = 0.25;
    comment.normalizedY = 2.0 / 3.0;
    comment.text = kAwkwardText;
    comment.element = CanvasComment::Element{"button", "button", "Go", "button.primary", 1, 2, 80.5, 32};
    comment.createdAt = Date{789.125};
    comment.status = CanvasComment::Status::resolved;
    // The second reply has no text and a date below zero, so neither may be taken for a missing
    // value.
    comment.replies = {{fixedID(21), "Fixed ✓", "Ana", Date{800}}, {fixedID(22), "", "Bo", Date{-1.5}}};
    CanvasComment bare;
    bare.id = fixedID(23);
    bare.itemID = web.id;
    bare.text = "bare";
    // This sum has no exact binary form, unlike the 789.125 above.
    bare.createdAt = Date{1e9 + 0.001};
    bare.element = CanvasComment::Element{"div", {}, {}, {}, 0, 0, 0, 0};
    doc.comments = {comment, bare};
    return doc;
}

} // namespace morvex::test
