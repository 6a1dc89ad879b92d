#include "document/DocumentCoding.h"

#include "document/CanvasGeometry.h"
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>
#include <limits>
#include <malloc.h>

using namespace morvex;
using nlohmann::json;

namespace {

const Uuid kSecondPage = *Uuid::parse("11111111-2222-3333-4444-555555555555");

MorvexDocument documentWithEverything() {
    MorvexDocument doc;
    doc.id = Uuid::random();
    doc.title = "Board";
    doc.pages = {CanvasPage::initial(), CanvasPage{kSecondPage, "Flows"}};
    doc.globals = {{"theme", "dark"}, {"locale", "@morvex-json:{\"lang\":\"fr\"}"}};
    doc.frameAssets = {{std::string(64, 'a') + ".png", std::string("\x89PNG\0\x01", 6)}};
    doc.workspace = WorkspaceConnection{"app",         "/home/me/app",          "git@example.com:me/app.git",
                                        "packages/ui", "http://127.0.0.1:6006", {"npm", "run", "storybook"}};

    StoryArtboardContent story{
        "http://127.0.0.1:6006", "button--primary", {{"label", "Go"}}, {{"g", "1"}}, "mobile"};
    auto storyNode = CanvasNode::make("Button / Primary", 10.5, -20, 375, 812, story);

    auto web =
        CanvasNode::make("Site", 1e-7, -999999.75, 1200, 800, WebPageContent{"https://example.com/a/b"});
    web.pageID = kSecondPage;

    HTMLArtboardContent html{"<main data-morvex-design-root>\"hi\"</main>", true, "app/theme.css"};
    auto htmlNode = CanvasNode::make("Text", 0.1, 0.2, 1.0 / 3.0, 50, html);
    htmlNode.canvasKind = HTMLCanvasKind::text;
    htmlNode.designEdits = R"({"version":1,"nodes":[],"removed":[]})";

    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "checkout";
    page.storyTitle = "Design pages/Checkout";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export default function Page() { return <div/>; }";
    page.files =
        BytesMap{{"fork/Button.tsx", "export const B = 1;\n"}, {"fork/logo.bin", std::string("\0\xfe", 2)}};
    page.args = StringMap{{"size", "large"}};
    page.viewport = "tablet";
    page.originStoryID = "button--primary";
    page.globals = StringMap{{"theme", "light"}};
    auto pageNode = CanvasNode::make("Checkout", 400, 0, 768, 1024, page);
    pageNode.pageID = CanvasPage::firstID;

    doc.items = {storyNode, web, htmlNode, pageNode};

    CanvasComment comment;
    comment.id = Uuid::random();
    comment.itemID = storyNode.id;
    comment.x = 50;
    comment.y = 30;
    comment.normalizedX = 0.25;
    comment.normalizedY = 0.3;
    comment.text = "Padding looks off";
    comment.element = CanvasComment::Element{"button", "button", "Go", "button.primary", 1, 2, 80.5, 32};
    comment.createdAt = Date{789.125};
    comment.status = CanvasComment::Status::resolved;
    comment.replies = {{Uuid::random(), "Fixed", "Ana", Date{800}}};
    CanvasComment bare = comment;
    bare.id = Uuid::random();
    bare.element.reset();
    bare.replies.clear();
    bare.status = CanvasComment::Status::open;
    doc.comments = {comment, bare};
    return doc;
}

Result<MorvexDocument> decode(const json& value) {
    return decodeMorvexDocument(value.dump());
}

json minimalFile() {
    return {{"title", "T"}, {"items", json::array()}};
}

json storyItem() {
    return {{"id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"},
            {"title", "S"},
            {"x", 0},
            {"y", 0},
            {"width", 10},
            {"height", 10},
            {"content", {{"type", "story"}, {"baseURL", "http://localhost:6006"}, {"storyID", "a--b"}}}};
}

json validComment() {
    return {{"id", "aaaaaaaa-bbbb-cccc-dddd-000000000001"},
            {"itemID", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"},
            {"x", 1},
            {"y", 2},
            {"normalizedX", 0.1},
            {"normalizedY", 0.2},
            {"text", "hi"},
            {"createdAt", 12.5},
            {"status", "open"},
            {"replies", json::array()}};
}

// Damage that makes the first item a design page with this slug and, when
// given, these page files (Base64).
std::function<void(json&)> withDesignPage(std::string slug, json files = nullptr) {
    return [slug, files](json& f) {
        json content = {
            {"type", "designPage"}, {"slug", slug}, {"storyTitle", "t"}, {"baseURL", "b"}, {"source", "s"}};
        if (!files.is_null()) content["files"] = files;
        f["items"][0]["content"] = content;
    };
}

} // namespace

TEST(DocumentCoding, RoundTripKeepsEveryField) {
    MorvexDocument original = documentWithEverything();
    auto text = encodeMorvexDocument(original, DocumentLayout::pretty);
    ASSERT_TRUE(text) << text.error().message;
    auto read = decodeMorvexDocument(*text);
    ASSERT_TRUE(read) << read.error().message;

    // Writing what was read gives the same bytes: nothing was lost or changed.
    EXPECT_EQ(*encodeMorvexDocument(*read, DocumentLayout::pretty), *text);
    EXPECT_EQ(*encodeMorvexDocument(*read, DocumentLayout::compact),
              *encodeMorvexDocument(original, DocumentLayout::compact));

    EXPECT_EQ(read->id, original.id);
    EXPECT_TRUE(read->hadPersistentID);
    EXPECT_EQ(read->workspace, original.workspace);
    EXPECT_EQ(read->pages, original.pages);
    EXPECT_EQ(read->globals, original.globals);
    EXPECT_EQ(read->frameAssets, original.frameAssets);
    ASSERT_EQ(read->items.size(), 4u);
    EXPECT_EQ(std::get<StoryArtboardContent>(read->items[0].content),
              std::get<StoryArtboardContent>(original.items[0].content));
    EXPECT_EQ(read->items[1].y, -999999.75);
    EXPECT_EQ(read->items[1].pageID, kSecondPage);
    EXPECT_EQ(read->items[2].width, 1.0 / 3.0);
    EXPECT_EQ(read->items[2].canvasKind, HTMLCanvasKind::text);
    EXPECT_EQ(read->items[2].designEdits, original.items[2].designEdits);
    const auto& page = std::get<LiveDesignPageContent>(read->items[3].content);
    EXPECT_EQ(page.files, std::get<LiveDesignPageContent>(original.items[3].content).files);
    EXPECT_EQ(page.kind, LiveDesignPageContent::Kind::localComponent);
    ASSERT_EQ(read->comments.size(), 2u);
    ASSERT_TRUE(read->comments[0].element);
    EXPECT_EQ(read->comments[0].element->selector, "button.primary");
    EXPECT_EQ(read->comments[0].createdAt, Date{789.125});
    EXPECT_EQ(read->comments[0].replies.at(0).author, "Ana");
    EXPECT_FALSE(read->comments[1].element);
}

TEST(DocumentCoding, FileFormIsSortedPrettyWithUpperCaseIdsAndNoNulls) {
    auto doc = documentWithEverything();
    auto text = *encodeMorvexDocument(doc, DocumentLayout::pretty);
    EXPECT_NE(text.find("\n  \"comments\" : ["), std::string::npos);
    EXPECT_LT(text.find("\"comments\""), text.find("\"formatVersion\""));
    EXPECT_LT(text.find("\"formatVersion\""), text.find("\"frameAssets\""));
    EXPECT_NE(text.find("\"id\" : \"" + doc.id.toString() + "\""), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_NE(text.find("\"x\" : 10.5"), std::string::npos);
    EXPECT_NE(text.find("\"height\" : 812,"), std::string::npos);
    EXPECT_NE(text.find("\"designKind\" : \"localComponent\""), std::string::npos);

    auto json = json::parse(text);
    EXPECT_FALSE(json["items"][0].contains("pageID"));
    EXPECT_FALSE(json["comments"][1].contains("element"));
    EXPECT_EQ(json["comments"][1]["replies"], json::array());
}

TEST(DocumentCoding, MinimalFileGetsEveryDefault) {
    auto doc = decode(minimalFile());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->formatVersion, 1);
    EXPECT_FALSE(doc->hadPersistentID);
    EXPECT_TRUE(doc->comments.empty());
    EXPECT_FALSE(doc->workspace);
    EXPECT_TRUE(doc->globals.empty());
    EXPECT_TRUE(doc->frameAssets.empty());
    ASSERT_EQ(doc->pages.size(), 1u);
    EXPECT_EQ(doc->pages[0], CanvasPage::initial());
}

TEST(DocumentCoding, ReadingFillsDefaultsAndNormalises) {
    json file = minimalFile();
    file["formatVersion"] = 7;
    file["pages"] = json::array();
    file["workspace"] = nullptr;
    file["unknownKey"] = {{"kept", false}};
    json story = storyItem();
    story["id"] = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
    story["pageID"] = "99999999-9999-9999-9999-999999999999";
    json html = storyItem();
    html["id"] = "aaaaaaaa-bbbb-cccc-dddd-ffffffffffff";
    html["content"] = {{"type", "html"}, {"html", "<p>x</p>"}};
    json page = storyItem();
    page["id"] = "aaaaaaaa-bbbb-cccc-dddd-000000000000";
    page["content"] = {{"type", "designPage"},   {"slug", "p"},    {"storyTitle", "Design pages/P"},
                       {"storyID", "stale--id"}, {"baseURL", "b"}, {"source", "s"}};
    file["items"] = {story, html, page};
    file["comments"] = {validComment()};

    auto doc = decode(file);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->formatVersion, 7) << "kept as read, so a newer file is never written over";
    EXPECT_EQ(doc->pages, std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_FALSE(doc->workspace);
    const auto& storyContent = std::get<StoryArtboardContent>(doc->items[0].content);
    EXPECT_TRUE(storyContent.args.empty());
    const auto& htmlContent = std::get<HTMLArtboardContent>(doc->items[1].content);
    EXPECT_FALSE(htmlContent.useDesignSystem);
    EXPECT_EQ(htmlContent.stylesheetPath, "src/styles.css");
    const auto& pageContent = std::get<LiveDesignPageContent>(doc->items[2].content);
    EXPECT_EQ(pageContent.storyID, "morvex-design-pages--preview");
    EXPECT_FALSE(pageContent.kind);

    auto written = json::parse(*encodeMorvexDocument(*doc, DocumentLayout::pretty));
    EXPECT_EQ(written["formatVersion"], 1);
    EXPECT_FALSE(written.contains("unknownKey"));
    EXPECT_FALSE(written.contains("workspace"));
    EXPECT_EQ(written["items"][0]["id"], "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(written["items"][0]["pageID"], "99999999-9999-9999-9999-999999999999");
    EXPECT_EQ(written["items"][0]["content"]["args"], json::object());
    EXPECT_EQ(written["items"][0]["content"]["globals"], json::object());
    EXPECT_EQ(written["items"][1]["content"]["useDesignSystem"], false);
    EXPECT_EQ(written["items"][2]["content"]["storyID"], "morvex-design-pages--preview");
    EXPECT_EQ(written["pages"].size(), 1u);
    EXPECT_EQ(written["comments"][0]["createdAt"], 12.5);
}

// A frame no view can draw (a frame 4 GiB tall, an item at 1e308) ended the
// program in the renderer: it is held to where the canvas can draw it, and
// frames within that read back as they were written.
TEST(DocumentCoding, ItemFramesAreHeldWhereTheCanvasCanDraw) {
    const struct {
        double stored;
        double coordinate;
        double side;
    } cases[] = {{4294967296.0, 1e6, 32768},
                 {1e308, 1e6, 32768},
                 {-1e308, -1e6, -32768},
                 {9.2e18, 1e6, 32768},
                 {-9.2e18, -1e6, -32768},
                 {9007199254740992.0, 1e6, 32768},
                 {1.2e38, 1e6, 32768},
                 {32768, 32768, 32768},
                 {1200.5, 1200.5, 1200.5},
                 {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0},
                 {0, 0, 0},
                 {-4294967296.0, -1e6, -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        json file = minimalFile();
        json item = storyItem();
        item["x"] = item["y"] = item["width"] = item["height"] = c.stored;
        file["items"] = {item};
        auto doc = decode(file);
        ASSERT_TRUE(doc) << doc.error().message;
        const CanvasNode& read = doc->items[0];
        EXPECT_EQ((CanvasRect{read.x, read.y, read.width, read.height}),
                  (CanvasRect{c.coordinate, c.coordinate, c.side, c.side}));
    }
}

TEST(DocumentCoding, MalformedFilesAreRefusedWhole) {
    struct Case {
        const char* label;
        std::function<void(json&)> damage;
        const char* mentions;
    };
    const Case cases[] = {
        {"missing title", [](json& f) { f.erase("title"); }, "title"},
        {"missing items", [](json& f) { f.erase("items"); }, "items"},
        {"title not a string", [](json& f) { f["title"] = 3; }, "title"},
        {"fractional version", [](json& f) { f["formatVersion"] = 7.5; }, "formatVersion"},
        {"version as text", [](json& f) { f["formatVersion"] = "1"; }, "formatVersion"},
        {"bad document id", [](json& f) { f["id"] = "not-a-uuid"; }, "id"},
        {"unknown content type", [](json& f) { f["items"][0]["content"]["type"] = "video"; },
         "items[0].content.type"},
        {"missing content", [](json& f) { f["items"][0].erase("content"); }, "items[0].content"},
        {"missing coordinate", [](json& f) { f["items"][0].erase("x"); }, "items[0].x"},
        {"coordinate as text", [](json& f) { f["items"][0]["width"] = "10"; }, "items[0].width"},
        {"unknown canvas kind", [](json& f) { f["items"][0]["canvasKind"] = "group"; }, "canvasKind"},
        {"bad page id", [](json& f) { f["items"][0]["pageID"] = "1"; }, "pageID"},
        {"arg value not text",
         [](json& f) {
             f["items"][0]["content"]["args"] = {{"a", 1}};
         },
         "args"},
        {"unknown design kind",
         [](json& f) {
             f["items"][0]["content"] = {{"type", "designPage"}, {"slug", "p"},
                                         {"storyTitle", "t"},    {"baseURL", "b"},
                                         {"source", "s"},        {"designKind", "component"}};
         },
         "designKind"},
        {"files not Base64",
         [](json& f) {
             f["items"][0]["content"] = {{"type", "designPage"}, {"slug", "p"},
                                         {"storyTitle", "t"},    {"baseURL", "b"},
                                         {"source", "s"},        {"files", {{"fork/a", "%%"}}}};
         },
         "files"},
        {"slug climbing out", withDesignPage("../../x"), "slug"},
        {"slug with a folder", withDesignPage("a/b"), "slug"},
        {"hidden slug", withDesignPage(".git"), "slug"},
        {"empty slug", withDesignPage(""), "slug"},
        {"page file climbing out", withDesignPage("p", {{"fork/../../x.ts", "YQ=="}}), "files"},
        {"page file outside fork/", withDesignPage("p", {{"src/x.ts", "YQ=="}}), "files"},
        {"absolute page file", withDesignPage("p", {{"/etc/x", "YQ=="}}), "files"},
        {"frame asset not Base64",
         [](json& f) {
             f["frameAssets"] = {{"x.png", "abc"}};
         },
         "frameAssets"},
        {"comment without replies", [](json& f) { f["comments"][0].erase("replies"); },
         "comments[0].replies"},
        {"unknown comment status", [](json& f) { f["comments"][0]["status"] = "closed"; }, "status"},
        {"date as text", [](json& f) { f["comments"][0]["createdAt"] = "2024-01-01T00:00:00Z"; },
         "createdAt"},
        {"element without tag",
         [](json& f) {
             f["comments"][0]["element"] = {{"x", 1}, {"y", 1}, {"width", 1}, {"height", 1}};
         },
         "element.tag"},
        {"workspace without start command",
         [](json& f) {
             f["workspace"] = {{"repositoryName", "a"},
                               {"repositoryRoot", "."},
                               {"storybookRelativePath", "."},
                               {"storybookURL", "http://127.0.0.1:6006"}};
         },
         "workspace.startCommand"},
        // A path reaches the system as a C string, which ends at a NUL.
        {"project folder with a NUL",
         [](json& f) {
             f["workspace"] = {{"repositoryName", "a"},
                               {"repositoryRoot", std::string("/repo\0/elsewhere", 16)},
                               {"storybookRelativePath", "."},
                               {"storybookURL", "http://127.0.0.1:6006"},
                               {"startCommand", json::array()}};
         },
         "workspace.repositoryRoot"},
        {"Storybook folder with a line break",
         [](json& f) {
             f["workspace"] = {{"repositoryName", "a"},
                               {"repositoryRoot", "/repo"},
                               {"storybookRelativePath", "web\n"},
                               {"storybookURL", "http://127.0.0.1:6006"},
                               {"startCommand", json::array()}};
         },
         "workspace.storybookRelativePath"},
        {"stylesheet with an escape",
         [](json& f) {
             f["items"][0]["content"] = {
                 {"type", "html"}, {"html", "<p></p>"}, {"stylesheetPath", "src/\x1b[2Jstyles.css"}};
         },
         "items[0].content.stylesheetPath"},
        {"page without title",
         [](json& f) {
             f["pages"] = {{{"id", "00000000-0000-0000-0000-000000000002"}}};
         },
         "pages[0].title"},
        {"items not an array", [](json& f) { f["items"] = json::object(); }, "items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json file = minimalFile();
        file["items"] = {storyItem()};
        file["comments"] = {validComment()};
        ASSERT_TRUE(decode(file)) << "the undamaged fixture must read";
        c.damage(file);
        auto doc = decode(file);
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().code, "document.unreadable");
        EXPECT_NE(doc.error().message.find(c.mentions), std::string::npos) << doc.error().message;
    }
}

TEST(DocumentCoding, TextThatIsNotAJsonObjectIsRefused) {
    for (const char* text :
         {"", "[]", "{\"title\":", "\"just text\"", "{\"title\":\"a\",\"items\":[{\"x\":1e400}]}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeMorvexDocument(text));
    }
}

TEST(DocumentCoding, NonFiniteNumbersFailTheWriteAndProduceNothing) {
    auto doc = documentWithEverything();
    doc.items[1].x = std::numeric_limits<double>::quiet_NaN();
    auto text = encodeMorvexDocument(doc, DocumentLayout::pretty);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code, "json.nonFinite");

    doc = documentWithEverything();
    doc.comments[0].normalizedY = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeMorvexDocument(doc, DocumentLayout::compact));
}

TEST(DocumentCoding, DatesCountSecondsFromTheStartOf2001) {
    auto doc = documentWithEverything();
    doc.comments[0].createdAt = Date::fromUnixSeconds(978307200.0);
    doc.comments[1].createdAt = Date::fromUnixSeconds(1700000000.25);
    auto json = json::parse(*encodeMorvexDocument(doc, DocumentLayout::compact));
    EXPECT_EQ(json["comments"][0]["createdAt"].dump(), "0");
    EXPECT_EQ(json["comments"][1]["createdAt"].get<double>(), 1700000000.25 - 978307200.0);
    auto back = decodeMorvexDocument(json.dump());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->comments[1].createdAt.unixSeconds(), 1700000000.25);
}

// Deep in a large document, a refusal still names the whole way to the value.
TEST(DocumentCoding, RefusalsNameTheFullPathOfANestedValue) {
    struct Case {
        const char* label;
        std::function<void(json&)> damage;
        std::string message;
    };
    const std::string prefix = "The file isn’t a readable Morvex document: ";
    const Case cases[] = {
        {"content type", [](json& f) { f["items"][11]["content"]["type"] = "video"; },
         "“items[11].content.type” has the unknown value “video”."},
        {"item not an object", [](json& f) { f["items"][10] = 3; }, "“items[10]” must be an object."},
        {"content not an object", [](json& f) { f["items"][12]["content"] = "x"; },
         "“items[12].content” must be an object."},
        {"element without tag",
         [](json& f) {
             f["comments"][12]["element"] = {{"x", 1}, {"y", 1}, {"width", 1}, {"height", 1}};
         },
         "“comments[12].element.tag” is missing."},
        {"reply without id",
         [](json& f) {
             f["comments"][3]["replies"] = {{{"text", "t"}, {"author", "a"}, {"createdAt", 1}}};
         },
         "“comments[3].replies[0].id” is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json file = minimalFile();
        file["items"] = json::array();
        file["comments"] = json::array();
        for (int i = 0; i < 13; ++i) {
            file["items"].push_back(storyItem());
            file["comments"].push_back(validComment());
        }
        c.damage(file);
        auto doc = decode(file);
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().message, prefix + c.message);
    }
}

// Large documents are read in several runs at once; whatever the runs, the
// items come back in file order and a refusal names the first broken item,
// as reading them one after another would.
TEST(DocumentCoding, LargeDocumentsReadInOrderAndRefuseAtTheFirstBrokenItem) {
    constexpr int kItems = 5'000;
    auto largeFile = [] {
        json file = minimalFile();
        for (int i = 0; i < kItems; ++i) {
            auto item = storyItem();
            item["title"] = "Item " + std::to_string(i);
            file["items"].push_back(std::move(item));
            if (i % 2 == 0) file["comments"].push_back(validComment());
        }
        return file;
    };
    const json whole = largeFile();
    auto doc = decode(whole);
    ASSERT_TRUE(doc) << doc.error().message;
    ASSERT_EQ(doc->items.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; i += 499)
        EXPECT_EQ(doc->items[static_cast<std::size_t>(i)].title, "Item " + std::to_string(i));
    EXPECT_EQ(doc->comments.size(), static_cast<std::size_t>(kItems / 2));

    struct Case {
        std::vector<int> brokenItems;
        std::optional<int> brokenComment;
        std::string message;
    };
    const Case cases[] = {
        {{4'999}, std::nullopt, "“items[4999].x” is missing."},
        {{3'000, 4'200}, std::nullopt, "“items[3000].x” is missing."},
        {{10, 2'600, 4'900}, std::nullopt, "“items[10].x” is missing."},
        {{4'000}, 0, "“items[4000].x” is missing."},
        {{}, 2'400, "“comments[2400].text” is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        json file = whole;
        for (int index : c.brokenItems)
            file["items"][static_cast<std::size_t>(index)].erase("x");
        if (c.brokenComment) file["comments"][static_cast<std::size_t>(*c.brokenComment)].erase("text");
        auto refused = decode(file);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "The file isn’t a readable Morvex document: " + c.message);
    }
}

// A large text laid out as written here has its items read apart from the
// rest. Whatever the text, the answer must be the one reading it whole gives.
TEST(DocumentCoding, ALargeTextReadsAsReadingItWholeDoes) {
    MorvexDocument large = documentWithEverything();
    const auto kinds = large.items;
    large.items.clear();
    for (int i = 0; i < 6'000; ++i) {
        auto node = kinds[static_cast<std::size_t>(i) % kinds.size()];
        node.id = Uuid::random();
        node.title = "Item " + std::to_string(i);
        large.items.push_back(std::move(node));
    }
    const std::string text = *encodeMorvexDocument(large, DocumentLayout::pretty);
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    auto edited = [&](std::string_view find, std::string_view replacement) {
        std::string variant = text;
        auto at = variant.find(find);
        EXPECT_NE(at, std::string::npos) << find;
        if (at != std::string::npos) variant.replace(at, find.size(), replacement);
        return variant;
    };
    auto deep = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::pair<const char*, std::string> cases[] = {
        {"as written", text},
        {"an item of the wrong shape", edited("\"title\" : \"Item 3000\"", "\"title\" : 3000")},
        {"a nested object at the items' indent",
         edited("\"title\" : \"Item 2000\"", "\"title\" : \"Item 2000\", \"extra\" : [\n    {\n}]")},
        {"another items array first",
         edited("{\n  \"comments\"", "{\n  \"aaa\" : {\n  \"items\" : [\n    {\n}\n  ]\n},\n  \"comments\"")},
        {"an item as deep as may be",
         edited("\"title\" : \"Item 100\"", "\"title\" : \"Item 100\", \"d\" : " + deep(508))},
        {"an item one deeper",
         edited("\"title\" : \"Item 100\"", "\"title\" : \"Item 100\", \"d\" : " + deep(509))},
        {"an item two deeper",
         edited("\"title\" : \"Item 100\"", "\"title\" : \"Item 100\", \"d\" : " + deep(510))},
        {"a comma too many", edited("\n    },\n    {", "\n    },,\n    {")},
        {"an unclosed last item", edited("\n  ],\n  \"pages\"", "\n  ,\n  \"pages\"")},
    };
    for (const auto& [label, variant] : cases) {
        SCOPED_TRACE(label);
        auto apart = decodeMorvexDocument(variant);
        auto parsed = parseJson(variant);
        Result<MorvexDocument> whole = parsed ? documentFromJson(*parsed) : std::unexpected(parsed.error());
        ASSERT_EQ(apart.has_value(), whole.has_value())
            << (apart ? "" : apart.error().message) << (whole ? "" : whole.error().message);
        if (apart)
            EXPECT_TRUE(*encodeMorvexDocument(*apart, DocumentLayout::pretty) ==
                        *encodeMorvexDocument(*whole, DocumentLayout::pretty));
        else
            EXPECT_NE(apart.error().message.find(whole.error().message), std::string::npos)
                << apart.error().message << " / " << whole.error().message;
    }
}

// Whatever a read of a large text parsed and copied on the threads that
// read it goes once the read is done: those threads live on, and a page of
// 100,000 items left some 40 MB on each.
TEST(DocumentCoding, ALargeReadLeavesNothingHeldOnItsThreads) {
    auto textOf = [](int items) {
        MorvexDocument document;
        document.id = Uuid::random();
        for (int i = 0; i < items; ++i)
            document.items.push_back(CanvasNode::make("Card " + std::to_string(i), i * 420.0, 0, 400, 300,
                                                      HTMLArtboardContent{std::string(300, 'x')}));
        return *encodeMorvexDocument(document, DocumentLayout::pretty);
    };
    auto heldBytes = [] {
        struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    // The threads that read runs are made, with what a read just past reading whole keeps.
    {
        const std::string warm = textOf(2'000);
        ASSERT_GT(warm.size(), std::size_t{1} << 20);
        ASSERT_TRUE(decodeMorvexDocument(warm));
    }
    const std::string text = textOf(30'000);
    const double before = heldBytes();
    ASSERT_TRUE(decodeMorvexDocument(text));
    EXPECT_LT(heldBytes() - before, static_cast<double>(text.size()) / 4)
        << "of a " << text.size() << "-byte text";
}
