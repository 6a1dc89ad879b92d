/*
 * Runs a Node script as a real MCP client against a server in this process, then compares the
 * script's report with the document it worked on. The store is first seeded with three comments,
 * one of them already resolved, and the server is started on a loopback port. The script prints
 * one JSON object with a tool result for each named step, which is parsed once the process has
 * ended. The final checks read the model directly and undo the agent's last change.
 */
#include "mcp/CoreCanvasTools.h"
#include "platform/GLibMainQueue.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/SourceTree.h"

#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

const fs::path kCommentsPeer = morvex::test::sourcePath("tests/peers/mcp-client");

// An agent on the official SDK client lists the open comments, answers one
// and resolves it; the tab's model, and so the person's views, change at once.
TEST(McpCommentToolsE2ETest, AgentListsOpenCommentsRepliesAndResolvesOne) {
    // Checked before anything is started, so a missing install is reported in words rather than as
    // a module error from node.
    ASSERT_TRUE(fs::exists(kCommentsPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "The MCP client peer is not installed: run tests/peers/install.sh";
    // GLib returns a newly allocated string, or null when the program is not found. It is copied
    // and freed at once, so later assertions that leave the test early cannot leak it.
    gchar* node = g_find_program_in_path("node");
    ASSERT_TRUE(node) << "node is not on PATH";
    std::string nodePath = node;
    g_free(node);

    GLibMainQueue queue;
    test::TestDocumentHost host;
    auto document = host.open(queue, "Comments Board");
    auto& model = document->model();
    auto& store = document->store();
    auto card = *model.add(test::storyItem("Card", 0, 0, 200, 100), false);
    // The order of these calls matters: the checks below expect the open list and the model to
    // show the first comment ahead of the second.
    auto first = store.addComment(card, {50, 30}, "Tighter spacing");
    auto second = store.addComment(card, {10, 10}, "Darker title");
    auto done = store.addComment(card, {20, 20}, "Already handled");
    ASSERT_TRUE(first && second && done);
    ASSERT_TRUE(store.resolveComment(*done));
    int modelChanges = 0;
    auto previousOnChange = model.onChange;
    // The counter wraps the callback that was there before, so existing listeners still hear of
    // changes. It is installed after the seeding, which keeps the setup out of the count.
    model.onChange = [&] {
        ++modelChanges;
        if (previousOnChange) previousOnChange();
    };

    // Port 0 lets the system pick a free port, so the address can only be put together after
    // start() has succeeded.
    McpServer server(queue, host, McpServerOptions{.port = 0, .version = "1.0.0"});
    registerCoreCanvasTools(server);
    ASSERT_TRUE(server.start());
    auto endpoint = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
    int status = -1;
    std::string output;
    // Server and test share this process, so requests have to be served while the command waits
    // for the script to end. The status starts at -1, which the check below would reject if it
    // were left unset.
    test::serveWhile([&] {
        output = test::commandOutput("'" + nodePath + "' '" +
                                         (kCommentsPeer / "agent-resolves-comments.mjs").string() + "' '" +
                                         endpoint + "'",
                                     status);
    });
    ASSERT_EQ(status, 0) << output;
    auto report = nlohmann::json::parse(output);
    // Takes the first content block of a step that must have succeeded. It uses EXPECT because the
    // fatal ASSERT macros cannot be used in a function that returns a value. The steps meant to
    // fail are read from the report directly.
    auto textOf = [&](const char* step) {
        const auto& result = report[step];
        EXPECT_FALSE(result.value("isError", false)) << step << ": " << result.dump();
        return result["content"][0]["text"].get<std::string>();
    };

    auto open = nlohmann::json::parse(textOf("open"));
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0]["comment"]["id"], first->toString());
    EXPECT_EQ(open[0]["comment"]["text"], "Tighter spacing");
    EXPECT_EQ(open[0]["artboard"]["id"], card.toString());
    EXPECT_EQ(open[1]["comment"]["id"], second->toString());

    EXPECT_EQ(textOf("reply"), "Reply added to comment " + first->toString() + ".");
    EXPECT_EQ(textOf("resolve"), "Updated comment " + first->toString() + ".");
    // A refused call still comes back as a tool result, marked with isError and carrying the
    // reason as text.
    EXPECT_TRUE(report["invalid"].value("isError", false));
    EXPECT_NE(report["invalid"]["content"][0]["text"].get<std::string>().find("Invalid commentId"),
              std::string::npos);
    EXPECT_TRUE(report["emptyText"].value("isError", false));
    EXPECT_NE(report["emptyText"]["content"][0]["text"].get<std::string>().find("Missing text"),
              std::string::npos);

    // Of three comments, one was resolved in the setup and one by the agent, which leaves one
    // open. The full list still holds three, so resolving hides a comment from the open list
    // without deleting it.
    auto openAfter = nlohmann::json::parse(textOf("openAfter"));
    ASSERT_EQ(openAfter.size(), 1u);
    EXPECT_EQ(openAfter[0]["comment"]["id"], second->toString());
    EXPECT_EQ(nlohmann::json::parse(textOf("all")).size(), 3u);

    const auto& answered = model.comments().front();
    EXPECT_EQ(answered.status, CanvasComment::Status::resolved);
    ASSERT_EQ(answered.replies.size(), 1u);
    EXPECT_EQ(answered.replies[0].text, "Spacing fixed in Card.tsx.");
    EXPECT_EQ(answered.replies[0].author, "Agent");
    // Only a lower bound, so an operation that notifies more than once does not fail the test.
    EXPECT_GE(modelChanges, 2) << "the reply and the resolution each told the views";

    // The person takes the agent's resolution back with one undo.
    EXPECT_EQ(store.history().undoActionName(), AppStore::kResolveCommentUndoName);
    store.undo();
    EXPECT_EQ(model.comments().front().status, CanvasComment::Status::open);
}

} // namespace
} // namespace morvex
