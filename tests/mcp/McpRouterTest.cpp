/*
 * Checks which open document a tool call runs on, what is answered when that document is closed,
 * and what documents_list reports. The fixture opens three tabs and ties a session to the first,
 * so a result shows whether a call followed its session or its own arguments. Two tools answer
 * with the title of the document they were given, which makes the routing visible as plain text.
 * The last test calls the reference parser directly, with no endpoint.
 */
#include "mcp/McpRouter.h"

#include "mcp/AsciiText.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Three open tabs; "canvas_get_state" and "canvas_resolve_reference" answer
// the title of the document they ran on.
class McpRouterTest : public ::testing::Test, public test::EndpointFixture {
  protected:
    // The session is tied to the first tab, so that tab has to be open before initialize. The
    // order of opening is also the order the listing tests expect back.
    McpRouterTest() {
        first = host.open(queue, "First");
        second = host.open(queue, "Second");
        third = host.open(queue, "Third");
        // The title handed to done comes back as the text of the first content item, where ranOn
        // reads it. The handler uses call.document unchecked, so it relies on running only when a
        // document was found.
        auto answerTitle = [](const McpToolCall& call, McpToolCompletion done) {
            done(call.document->model().title());
        };
        server.tools().add("canvas_get_state", answerTitle);
        server.tools().add("canvas_resolve_reference", answerTitle);
        session = initialize(first);
    }

    std::string idOf(const std::shared_ptr<test::TestDocument>& document) {
        return document->model().documentID().toString();
    }
    // The artboard part is a fresh random id that belongs to no frame, so a call that reaches the
    // right tab got there by the document part alone.
    std::string reference(const std::shared_ptr<test::TestDocument>& document) {
        return "morvex://document/" + idOf(document) + "/artboard/" + Uuid::random().toString();
    }
    // documents_list puts its JSON list in this same field as a string, so the listing tests parse
    // the result a second time.
    std::string ranOn(const nlohmann::json& result) { return result["content"][0]["text"]; }

    // These pointers keep the documents alive after host.close, until a test resets its own.
    std::shared_ptr<test::TestDocument> first, second, third;
    std::string session;
};

TEST_F(McpRouterTest, PicksTheDocumentACallActsOn) {
    struct Case {
        std::string name;
        std::string tool;
        nlohmann::json arguments;
        std::string ranOn;
    };
    // The order of choice is documentId, then a reference (for canvas_resolve_reference only),
    // then the session's document. A documentId of 4 is not text and counts as absent, so the
    // session's "First" answers. A scheme in capitals is not recognised as a reference, which also
    // leads back to "First", while ids match in either case.
    const Case cases[] = {
        {"session document while another tab is active", "canvas_get_state", nlohmann::json::object(),
         "First"},
        {"document id in another case",
         "canvas_get_state",
         {{"documentId", lowercased(idOf(second))}},
         "Second"},
        {"document id that is not text is ignored", "canvas_get_state", {{"documentId", 4}}, "First"},
        {"reference inside a sentence",
         "canvas_resolve_reference",
         {{"reference", "Look at " + reference(third) + " please"}},
         "Third"},
        {"document id wins over a reference",
         "canvas_resolve_reference",
         {{"reference", reference(third)}, {"documentId", idOf(second)}},
         "Second"},
        {"reference with the scheme in capitals",
         "canvas_resolve_reference",
         {{"reference", "MORVEX://document/" + idOf(third) + "/artboard/AB"}},
         "First"},
        {"references only route their own tool",
         "canvas_get_state",
         {{"reference", reference(third)}},
         "First"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = call(c.tool, c.arguments, session);
        EXPECT_FALSE(result.contains("isError")) << result.dump();
        EXPECT_EQ(ranOn(result), c.ranOn);
    }
}

TEST_F(McpRouterTest, NeverSubstitutesADocumentThatIsNotOpen) {
    auto closedID = idOf(second);
    host.close(second);
    struct Case {
        std::string name;
        std::string tool;
        nlohmann::json arguments;
        std::string documentId;
    };
    // An empty documentId is still text, so it is looked up and fails instead of falling back to
    // the session as a number does. For a closed reference the error carries the session
    // document's id, not the one inside the reference. XYZ is not a valid id, so that reference is
    // passed over and the closed documentId decides.
    const Case cases[] = {
        {"closed document named", "canvas_get_state", {{"documentId", closedID}}, closedID},
        {"empty document id", "canvas_get_state", {{"documentId", ""}}, ""},
        {"reference to a closed document",
         "canvas_resolve_reference",
         {{"reference", "morvex://document/" + closedID + "/artboard/A1"}},
         idOf(first)},
        {"reference with letters beyond f",
         "canvas_resolve_reference",
         {{"reference", "morvex://document/XYZ/artboard/A1"}, {"documentId", closedID}},
         closedID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = callError(c.tool, c.arguments, session);
        EXPECT_EQ(error["code"], "DOCUMENT_NOT_OPEN");
        EXPECT_EQ(error["message"], "Requested document is not open.");
        EXPECT_EQ(error["retryable"], false);
        EXPECT_EQ(error["documentId"], c.documentId);
    }
}

TEST_F(McpRouterTest, ASessionWhoseTabClosedReachesOnlyNamedDocuments) {
    // The id is copied first because the pointer is null after the reset. The error must still
    // name this id, so the session has to remember it once the tab is gone.
    auto pinnedID = idOf(first);
    host.close(first);
    first.reset();
    auto error = callError("canvas_get_state", nlohmann::json::object(), session);
    EXPECT_EQ(error["code"], "DOCUMENT_NOT_OPEN");
    EXPECT_EQ(error["documentId"], pinnedID);
    EXPECT_EQ(ranOn(call("canvas_get_state", {{"documentId", idOf(third)}}, session)), "Third");
    // Discovery needs no document at all, not even one it names.
    EXPECT_FALSE(call("agent_discover_tools", {{"documentId", pinnedID}}, session).contains("isError"));
}

TEST_F(McpRouterTest, WithOnlyHomeTabsOnlyDiscoveryAndListingAnswer) {
    // With the tabs closed and no session passed, a canvas tool has nothing to fall back on, while
    // an empty listing is a normal result and not an error.
    for (const auto& document : {first, second, third})
        host.close(document);
    EXPECT_EQ(callError("canvas_get_state")["code"], "DOCUMENT_NOT_OPEN");
    EXPECT_EQ(ranOn(call("documents_list")), "[]");
    EXPECT_FALSE(call("agent_discover_tools").contains("isError"));
}

TEST_F(McpRouterTest, ListsOpenDocumentsInTabOrder) {
    // Only the second tab is changed, so the first shows the values of an untouched document.
    second->addFrame("Login");
    second->presented = true;
    auto list = nlohmann::json::parse(ranOn(call("documents_list", nlohmann::json::object(), session)));
    ASSERT_EQ(list.size(), 3u);
    // The whole entry is compared, so a field added to or dropped from the listing fails here.
    // Path and workspace are null, not left out, for a document that has neither.
    EXPECT_EQ(list[0], (nlohmann::json{{"documentId", idOf(first)},
                                       {"name", "First"},
                                       {"path", nullptr},
                                       {"workspace", nullptr},
                                       {"isSessionDefault", true},
                                       {"itemCount", 0},
                                       {"isPresented", false},
                                       {"isApplicationActive", true}}));
    EXPECT_EQ(list[1]["itemCount"], 1);
    EXPECT_EQ(list[1]["isPresented"], true);
    EXPECT_EQ(list[1]["isSessionDefault"], false);
    EXPECT_EQ(list[2]["name"], "Third");
    EXPECT_FALSE(list[1].contains("items"));
}

TEST_F(McpRouterTest, ListsOneDocumentOrItsItemsOnRequest) {
    auto frame = second->addFrame("Login");
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::vector<std::string> names;
        bool items;
    };
    // An id that is not text is ignored and the full list comes back. The state flag accepts true
    // and the number 1, but the text "true" does not switch it on.
    const Case cases[] = {
        {"one document by lower-case id", {{"documentId", lowercased(idOf(second))}}, {"Second"}, false},
        {"document id that is not text", {{"documentId", 7}}, {"First", "Second", "Third"}, false},
        {"with state", {{"includeState", true}}, {"First", "Second", "Third"}, true},
        {"state flag as a number", {{"includeState", 1}}, {"First", "Second", "Third"}, true},
        {"state flag as text", {{"includeState", "true"}}, {"First", "Second", "Third"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = nlohmann::json::parse(ranOn(call("documents_list", c.arguments, session)));
        std::vector<std::string> names;
        for (const auto& entry : list) {
            names.push_back(entry["name"]);
            EXPECT_EQ(entry.contains("items"), c.items);
        }
        EXPECT_EQ(names, c.names);
    }
    auto withState = nlohmann::json::parse(ranOn(call("documents_list", {{"includeState", true}}, session)));
    // A document without frames still gets an items array, an empty one, when state is asked for.
    EXPECT_EQ(withState[0]["items"], nlohmann::json::array());
    EXPECT_EQ(withState[1]["items"], (nlohmann::json::array({{{"id", frame.toString()},
                                                              {"title", "Login"},
                                                              {"type", "Frame"},
                                                              {"x", 80},
                                                              {"y", 80},
                                                              {"width", 400},
                                                              {"height", 300}}})));

    // Closing the third tab has to wait until here, since the rows above expect three names.
    // Naming a closed document is an error, not an empty list.
    auto closedID = idOf(third);
    host.close(third);
    auto error = callError("documents_list", {{"documentId", closedID}}, session);
    EXPECT_EQ(error["code"], "DOCUMENT_NOT_OPEN");
    EXPECT_EQ(error["message"], "Requested document is not open.");
}

TEST_F(McpRouterTest, ListingShowsTheFileAndProject) {
    auto file = test::temporaryFile("listed.morvex");
    ASSERT_TRUE(first->model().save(file));
    WorkspaceConnection connection;
    connection.repositoryName = "shop";
    connection.repositoryRoot = "/src/shop";
    first->model().connectWorkspace(connection);
    // Saving changes the listed name from the title "First" to the file name. The path is compared
    // with what the model holds, not with the path passed to save, and the workspace is the
    // repository root, not its name "shop".
    auto list = nlohmann::json::parse(ranOn(call("documents_list", {{"documentId", idOf(first)}}, session)));
    EXPECT_EQ(list[0]["name"], "listed.morvex");
    EXPECT_EQ(list[0]["path"], first->model().fileURL()->string());
    EXPECT_EQ(list[0]["workspace"], "/src/shop");
}

TEST(ArtboardReferenceTest, FindsTheFirstReferenceAnywhere) {
    struct Case {
        std::string text;
        std::optional<std::string> documentID;
    };
    // Document ids are hex digits and dashes, returned as written, so "ab" stays in lower case. A
    // candidate that fails does not end the search: XY is skipped and EF found after it. Either id
    // being empty, another word than artboard, or a capital in the scheme means no match.
    const Case cases[] = {
        {"morvex://document/AB-12/artboard/CD", "AB-12"},
        {"Morvex artboard: \"Hero\"\nReference: morvex://document/ab/artboard/cd", "ab"},
        {"morvex://document/XY/artboard/CD morvex://document/EF/artboard/01", "EF"},
        {"morvex://document/AB/artboard/", std::nullopt},
        {"morvex://document//artboard/CD", std::nullopt},
        {"morvex://document/AB/frame/CD", std::nullopt},
        {"Morvex://document/AB/artboard/CD", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(referencedDocumentID(c.text), c.documentID);
    }
}

} // namespace
} // namespace morvex
