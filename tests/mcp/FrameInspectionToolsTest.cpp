/*
 * Checks how the inspection tools pick a frame, pass the request to its page and hand back the
 * page's text or error, and how an artboard reference in copied text becomes metadata without the
 * page being asked. The fixture registers the tools with a recording callback in place of real
 * pages: a test sets `page` to choose the outcome and reads `requests` to see what was sent. The
 * last two tests skip the endpoint and call the preparation, sending and scanning functions
 * directly.
 */
#include "mcp/tools/FrameInspectionTools.h"

#include "document/DocumentFileSync.h"
#include "mcp/tools/FrameToolPreparation.h"
#include "tests/mcp/CanvasToolsFixture.h"

#include <gmock/gmock.h>

namespace morvex {
namespace {

using test::htmlItem;
using test::storyItem;

// One message covers a malformed id, an unknown one, an item of another kind and a frame on
// another page.
constexpr const char* kNotHTMLFrame = "itemId must identify an HTML frame";

// The endpoint with the inspection tools over one tab, whose frame pages are
// a stand-in: each request is recorded and answered by `page`.
class FrameInspectionToolsTest : public test::CanvasToolsTest {
  protected:
    FrameInspectionToolsTest() {
        // The lambda reads `page` through `this` at each call, so a test may swap it after
        // registration. It calls `done` before returning, which means the tools also have to work
        // when the page answers at once.
        registerFrameInspectionTools(endpoint.server.tools(),
                                     [this](McpDocument&, const Uuid& itemID, const nlohmann::json& request,
                                            std::function<void(Result<std::string>)> done) {
                                         requests.emplace_back(itemID, request);
                                         done(page(request));
                                     });
        // The position and size are read back by the reference test, so changing them here breaks
        // its expectations.
        frame = add(htmlItem("Frame", 10, 20, 300, 200));
    }

    std::vector<std::pair<Uuid, nlohmann::json>> requests;
    // The keys are deliberately out of order. Parsing and writing this text again with
    // `nlohmann::json` would sort them and put "a" before "z", so an unchanged answer proves that
    // the text was passed through untouched.
    std::function<Result<std::string>(const nlohmann::json&)> page = [](const nlohmann::json&) {
        return Result<std::string>(R"({"z":1,"a":[2]})");
    };
    Uuid frame;
};

TEST_F(FrameInspectionToolsTest, EachToolAsksThePageWithItsArgumentsAndAnswersThePageText) {
    const std::pair<const char*, const char*> tools[] = {
        {"canvas_get_outline", "outline"}, {"canvas_find_nodes", "find"}, {"canvas_get_node", "html"}};
    for (const auto& [tool, operation] : tools) {
        SCOPED_TRACE(tool);
        requests.clear();
        // The caller's "delete" must be replaced by the tool's own operation, or a reading tool
        // could be used to start an edit. The made-up `unknown` argument shows that forwarding
        // isn't limited to a fixed list.
        nlohmann::json arguments{{"itemId", frame.toString()},
                                 {"documentId", model.documentID().toString()},
                                 {"operation", "delete"},
                                 {"selector", "#a"},
                                 {"limit", 5},
                                 {"unknown", true}};
        EXPECT_EQ(text(tool, arguments), R"({"z":1,"a":[2]})") << "the page's text, key order and all";
        // This check is fatal because the next lines index the first request, which would be
        // undefined on an empty vector.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].first, frame);
        // The expected request is the caller's object with one value changed, so a dropped or an
        // added key fails the comparison too.
        arguments["operation"] = operation;
        EXPECT_EQ(requests[0].second, arguments)
            << "every argument reaches the page; the operation is the tool's";
    }
}

TEST_F(FrameInspectionToolsTest, OnlyAnHTMLFrameOfTheCurrentPageIsAsked) {
    auto story = add(storyItem("Story"));
    auto designPage = document->addDesignPage("Page");
    model.addPage();
    auto elsewhere = add(htmlItem("Elsewhere"));
    // Going back to the first page leaves `elsewhere` in the document but off the current page.
    // Its id is real and it is an HTML frame, so the refusal can only come from the page it is on.
    model.selectPage(CanvasPage::firstID);
    const std::pair<nlohmann::json, std::string> cases[] = {
        {nlohmann::json::object(), "Missing itemId"},
        {{{"itemId", ""}}, "Missing itemId"},
        {{{"itemId", 4}}, "Missing itemId"},
        {{{"itemId", "frame"}}, kNotHTMLFrame},
        {{{"itemId", Uuid::random().toString()}}, kNotHTMLFrame},
        {{{"itemId", story.toString()}}, kNotHTMLFrame},
        {{{"itemId", designPage.toString()}}, kNotHTMLFrame},
        {{{"itemId", elsewhere.toString()}}, kNotHTMLFrame},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(failure("canvas_get_outline", arguments), message) << arguments.dump();
    // Each refusal above happened before the page was asked. The count of one below therefore
    // belongs to the lower-case id alone.
    EXPECT_TRUE(requests.empty());
    // Either letter case names the frame.
    std::string lower = frame.toString();
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    text("canvas_find_nodes", {{"itemId", lower}});
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(FrameInspectionToolsTest, PageFailuresReachTheAgentVerbatimAndClassified) {
    struct Case {
        Error error;
        const char* code;
        bool retryable;
    };
    // A selector that matches two nodes will do so again, so repeating the request is no use. A
    // frame that changed meanwhile or is still loading may work on the next try, so these two are
    // marked retryable.
    const Case cases[] = {
        {{"Selector matched 2 nodes. Supply a unique selector or nodeId.", "Morvex.NodeEdit"},
         "invalid_request",
         false},
        {{"Frame changed during editing or inspection. No agent changes were applied; retry against the "
          "current "
          "frame.",
          "frame-agent.changed"},
         "revision_conflict",
         true},
        {{"The HTML frame editor did not become ready within 3 seconds. The frame may still be loading; "
          "retry the "
          "request. No changes were applied.",
          "Morvex.FrameAgent"},
         "preview_not_ready",
         true},
    };
    for (const auto& testCase : cases) {
        // The callback refers to the loop's `testCase`, which is sound because the call that uses
        // it is made within the same turn. The next turn replaces the callback.
        page = [&](const nlohmann::json&) { return Result<std::string>(std::unexpected(testCase.error)); };
        auto error = endpoint.callError("canvas_get_node", {{"itemId", frame.toString()}, {"nodeId", "n-1"}});
        EXPECT_EQ(error["message"], testCase.error.message);
        EXPECT_EQ(error["code"], testCase.code) << testCase.error.message;
        EXPECT_EQ(error["retryable"], testCase.retryable) << testCase.error.message;
        // The error also names the frame it concerns, although the page's own error carries no id.
        EXPECT_EQ(error["itemId"], frame.toString());
    }
}

TEST_F(FrameInspectionToolsTest, ReadsPassThePausedDocumentGate) {
    // Unsaved local changes put the file sync on hold. The tools below only read, so they have to
    // keep working in that state.
    model.fileSync().pause(DocumentFileSync::State::localChanges);
    for (const char* tool : {"canvas_get_outline", "canvas_find_nodes", "canvas_get_node"})
        text(tool, {{"itemId", frame.toString()}});
    // One request for each of the three tools shows that the pause stopped none of them on the way
    // to the page.
    EXPECT_EQ(requests.size(), 3u);
    auto reference = "morvex://document/" + model.documentID().toString() + "/artboard/" + frame.toString();
    text("canvas_resolve_reference", {{"reference", reference}});
}

TEST_F(FrameInspectionToolsTest, AReferenceInCopiedTextResolvesToCompactMetadata) {
    WorkspaceConnection connection;
    connection.repositoryName = "app";
    connection.repositoryRoot = "/work/app";
    model.connectWorkspace(connection);
    // The reference sits inside a sentence, so it has to be found by searching. The space after
    // the item id ends it, and the words around it are ignored.
    std::string reference = "See morvex://document/" + model.documentID().toString() + "/artboard/" +
                            frame.toString() + " please.";
    auto body = text("canvas_resolve_reference", {{"reference", reference}});
    // Layout, key order and escaping are checked on the raw text, since parsing would lose all
    // three.
    EXPECT_THAT(body, testing::HasSubstr("\n  \"artboard\"")) << "pretty-printed: " << body;
    EXPECT_LT(body.find("\"artboard\""), body.find("\"documentId\"")) << "keys sorted";
    auto resolved = nlohmann::json::parse(body);
    EXPECT_EQ(resolved["documentId"], model.documentID().toString());
    EXPECT_EQ(resolved["documentTitle"], "Board");
    EXPECT_EQ(resolved["documentPath"], "") << "an unsaved document has no path";
    EXPECT_EQ(resolved["repositoryRoot"], "/work/app");
    // JSON allows a slash to be written with a backslash before it. The parser turns it back into
    // a plain slash, which is why the check on `resolved` above compares with "/work/app".
    EXPECT_THAT(body, testing::HasSubstr(R"("\/work\/app")")) << "slashes are escaped";
    const auto& artboard = resolved["artboard"];
    EXPECT_EQ(artboard["id"], frame.toString());
    EXPECT_EQ(artboard["type"], "html");
    EXPECT_EQ(artboard["title"], "Frame");
    EXPECT_EQ(artboard["x"], 10);
    EXPECT_EQ(artboard["width"], 300);
    EXPECT_TRUE(artboard["diagnostics"].contains("bytes"));
    EXPECT_EQ(resolved["inspectionTools"].size(), 7u);
    EXPECT_THAT(resolved["next"].get<std::string>(), testing::StartsWith("Use canvas_get_screenshot"));
    EXPECT_TRUE(requests.empty()) << "resolving never loads the page";
}

TEST_F(FrameInspectionToolsTest, ReferenceKindsAndRefusals) {
    auto story = add(storyItem("Story"));
    auto designPage = document->addDesignPage("Page");
    const std::string documentText = model.documentID().toString();
    auto referenceTo = [&](const Uuid& id) {
        return "morvex://document/" + documentText + "/artboard/" + id.toString();
    };
    auto resolved = [&](const Uuid& id) {
        return nlohmann::json::parse(
            text("canvas_resolve_reference", {{"reference", referenceTo(id)}}))["artboard"];
    };
    EXPECT_EQ(resolved(story)["type"], "story");
    // Diagnostics come with HTML frames; a story resolves without them.
    EXPECT_FALSE(resolved(story).contains("diagnostics"));
    EXPECT_EQ(resolved(designPage)["type"], "designPage");

    model.addPage();
    auto elsewhere = add(htmlItem("Elsewhere"));
    model.selectPage(CanvasPage::firstID);
    // In the second entry, "abc" and "def" stand where the ids belong but are no UUIDs, so it gets
    // the same answer as text without a reference. The third pairs an existing frame with a
    // foreign document id, which shows that the document in the reference is compared as well and
    // not just the item.
    const std::pair<std::string, std::string> refusals[] = {
        {"no reference here", "Invalid Morvex artboard reference"},
        {"morvex://document/abc/artboard/def", "Invalid Morvex artboard reference"},
        {"morvex://document/" + Uuid::random().toString() + "/artboard/" + frame.toString(),
         "That reference belongs to a different Morvex document"},
        {referenceTo(elsewhere), "That artboard is not present in the open Morvex document"},
        {referenceTo(Uuid::random()), "That artboard is not present in the open Morvex document"},
    };
    for (const auto& [reference, message] : refusals)
        EXPECT_EQ(endpoint
                      .callError("canvas_resolve_reference",
                                 {{"reference", reference}, {"documentId", documentText}})
                      .value("message", ""),
                  message)
            << reference;
    EXPECT_EQ(failure("canvas_resolve_reference", {{"documentId", documentText}}), "Missing reference");
}

TEST_F(FrameInspectionToolsTest, ThePreparationKeepsAnEditsOwnOperationAndSaysWhenFramesCannotBeAsked) {
    // With no operation given as the last argument, the request keeps the caller's "delete". The
    // inspection tools differ here: they put their own operation in its place.
    auto prepared =
        prepareFrameRequest(*document, {{"itemId", frame.toString()}, {"operation", "delete"}}, std::nullopt);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->item.id, frame);
    EXPECT_EQ(prepared->request["operation"], "delete");

    std::optional<McpResult<std::string>> answer;
    // An empty callback means that no frame pages can be asked. The caller must still get an
    // answer, and at once: no queue is turned before the check. The first check below is that an
    // answer came, the second that it is an error.
    sendFrameRequest({}, *document, *prepared,
                     [&](McpResult<std::string> outcome) { answer = std::move(outcome); });
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error().source, McpError::Source::frameUnavailable);
}

TEST(ArtboardReferenceScan, FindsTheFirstCompleteReference) {
    // The item id is missing after the last slash, so this isn't a complete reference.
    EXPECT_FALSE(findArtboardReference("morvex://document/ab/artboard/").has_value());
    // The first candidate breaks off after "zz", so the scan has to carry on to the next one.
    // There the item id stops at the slash, giving "b2" and not "b2/c". The scan accepts ids that
    // are no UUIDs; refusing those is left to the tool.
    auto found = findArtboardReference("x morvex://document/zz morvex://document/A-1/artboard/b2/c");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->documentID, "A-1");
    EXPECT_EQ(found->itemID, "b2");
    EXPECT_FALSE(findArtboardReference("MORVEX://document/a/artboard/b").has_value())
        << "the scheme's case counts";
}

} // namespace
} // namespace morvex
