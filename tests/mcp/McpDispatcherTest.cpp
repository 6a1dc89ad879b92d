/*
 * Checks where a tool call ends up: refused, answered by the dispatcher itself, passed to a
 * registered handler or sent to the design page editor. The fixture's handlers do no work; they
 * note their name in a shared list and answer at once. Tests therefore read both the answer and
 * that list, and a refusal has to leave the list empty. Table tests that inspect the list clear it
 * before each call. The last test uses the registry alone, without a dispatcher.
 */
#include "mcp/McpDispatcher.h"

#include "mcp/AsciiText.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Member order matters here: the document is built with the queue, and the dispatcher with the
// registry. The handlers are added in the constructor body, after the dispatcher exists, so it has
// to see tools registered later.
class McpDispatcherTest : public ::testing::Test {
  protected:
    McpDispatcherTest() : document(std::make_shared<test::TestDocument>(queue, "Board")) {
        // canvas_clear, canvas_publish_web and canvas_add_html are absent from this list, and
        // tests below depend on their having no handler.
        for (auto name : {"agent_bootstrap", "canvas_get_state", "canvas_save", "canvas_open",
                          "canvas_add_story", "canvas_performance", "canvas_update_html"}) {
            tools.add(name, [this](const McpToolCall& call, McpToolCompletion done) {
                ran.push_back(call.name);
                done(std::string("ran ") + call.name);
            });
        }
        // The prefix tells the two roads apart even for canvas_update_html, which can take either
        // one.
        tools.setDesignPageEditor([this](const McpToolCall& call, McpToolCompletion done) {
            ran.push_back("design page: " + call.name);
            done(std::string("edited"));
        });
    }

    McpResult<std::string> call(const std::string& name,
                                nlohmann::json arguments = nlohmann::json::object()) {
        std::optional<McpResult<std::string>> outcome;
        dispatcher.call(McpToolCall{document, name, std::move(arguments)},
                        [&](McpResult<std::string> result) { outcome = std::move(result); });
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(mcpFail("no answer"));
    }

    ManualMainQueue queue;
    std::shared_ptr<test::TestDocument> document;
    McpToolRegistry tools;
    McpDispatcher dispatcher{tools};
    std::vector<std::string> ran;
};

TEST_F(McpDispatcherTest, RefusesAnotherDocumentBeforeAnythingRuns) {
    struct Case {
        std::string name;
        nlohmann::json documentId;
        bool refused;
    };
    auto own = document->model().documentID().toString();
    // The document's own id is also accepted in lower case. A number is treated as if no id had
    // been given, whereas empty text counts as an id that matches nothing and is refused.
    const Case cases[] = {
        {"own id", own, false},       {"own id in lower case", lowercased(own), false},
        {"number ignored", 5, false}, {"other id", Uuid::random().toString(), true},
        {"empty text", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        auto outcome = call("agent_bootstrap", {{"documentId", c.documentId}});
        ASSERT_EQ(outcome.has_value(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(outcome.error().message, "Requested document is not open in this session.");
            EXPECT_EQ(outcome.error().code, "DOCUMENT_NOT_OPEN");
            EXPECT_TRUE(ran.empty());
        }
    }
}

TEST_F(McpDispatcherTest, PausedDocumentsTakeOnlyReadingTools) {
    document->model().fileSync().pause(DocumentFileSync::State::localChanges);
    struct Case {
        std::string tool;
        bool runs;
    };
    // The pause is checked before the tool is looked up: canvas_clear has no handler and
    // no_such_tool does not exist, yet both get the pause message. canvas_performance has a
    // handler and is still held back.
    const Case cases[] = {
        {"canvas_get_state", true}, {"canvas_save", true},         {"canvas_open", true},
        {"agent_bootstrap", true},  {"canvas_add_story", false},   {"canvas_performance", false},
        {"canvas_clear", false},    {"canvas_publish_web", false}, {"no_such_tool", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ran.clear();
        auto outcome = call(c.tool);
        EXPECT_EQ(outcome.has_value(), c.runs);
        if (!c.runs) {
            EXPECT_EQ(outcome.error().message, "Canvas paused: File changed on disk. Resolve the on-disk "
                                               "file, then reload in Morvex. Save a "
                                               "copy to preserve local edits.");
            EXPECT_FALSE(outcome.error().code);
            EXPECT_TRUE(ran.empty());
        }
    }
}

TEST_F(McpDispatcherTest, PausedMessageNamesTheState) {
    struct Case {
        DocumentFileSync::State state;
        std::string title;
    };
    const Case cases[] = {
        {DocumentFileSync::State::conflict, "Git conflicts"},
        {DocumentFileSync::State::unreadable, "Can\u2019t read this file"},
        {DocumentFileSync::State::missing, "File moved or deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each pause replaces the state left by the previous row, with no resume in between.
        document->model().fileSync().pause(c.state);
        auto outcome = call("canvas_add_story");
        ASSERT_FALSE(outcome);
        EXPECT_TRUE(outcome.error().message.starts_with("Canvas paused: " + c.title + ". "));
    }
}

TEST_F(McpDispatcherTest, ToolsWithoutHandlersAreNotAvailableYetAndOthersUnknown) {
    struct Case {
        std::string tool;
        std::string code;
        std::string message;
    };
    // A name the endpoint knows but has no handler for is "not available"; other names are
    // unknown, and upper and lower case are told apart. An overlong unknown name is cut in the
    // message, here from 900,000 characters to 80 plus an ellipsis.
    const Case cases[] = {
        {"canvas_clear", "TOOL_NOT_AVAILABLE",
         "The tool canvas_clear is not available yet in this version of Morvex."},
        {"canvas_add_html", "TOOL_NOT_AVAILABLE",
         "The tool canvas_add_html is not available yet in this version of Morvex."},
        {"agent_discover_tools", "UNKNOWN_TOOL", "Unknown tool: agent_discover_tools"},
        {"", "UNKNOWN_TOOL", "Unknown tool: "},
        {"Canvas_clear", "UNKNOWN_TOOL", "Unknown tool: Canvas_clear"},
        // A name of 900 KB once came back whole in the answer.
        {std::string(900'000, 'x'), "UNKNOWN_TOOL", "Unknown tool: " + std::string(80, 'x') + "…"},
    };
    for (const auto& c : cases) {
        // Keeps the long name out of the failure output.
        SCOPED_TRACE(c.tool.substr(0, 40));
        auto outcome = call(c.tool);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, c.code);
        EXPECT_EQ(outcome.error().message, c.message);
    }
}

TEST_F(McpDispatcherTest, ListsItsOwnDocumentWithAShortenedName) {
    // The name has 131 characters and is cut to the first 120, without the ellipsis that long tool
    // names get. The fixture registers no documents_list handler, so the dispatcher answers this
    // one itself.
    document->model().replace(std::string(130, 'a') + "\u00e9");
    document->addFrame("One");
    auto outcome = call("documents_list");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(nlohmann::json::parse(*outcome),
              nlohmann::json::array({{{"documentId", document->model().documentID().toString()},
                                      {"name", std::string(120, 'a')},
                                      {"itemCount", 1}}}));
}

TEST_F(McpDispatcherTest, DesignPagesTakeTheDesignPageRoad) {
    auto page = document->addDesignPage("Page");
    auto frame = document->addFrame("Frame");
    struct Case {
        std::string tool;
        nlohmann::json arguments;
        std::string ran;
    };
    // The two design page tools go to the editor by name alone. canvas_update_html goes there only
    // when its itemId belongs to a design page; a frame, an unknown id and text that is no id all
    // reach the ordinary handler.
    const Case cases[] = {
        {"canvas_add_design_page", nlohmann::json::object(), "design page: canvas_add_design_page"},
        {"canvas_update_design_page",
         {{"itemId", page.toString()}},
         "design page: canvas_update_design_page"},
        {"canvas_update_html", {{"itemId", page.toString()}}, "design page: canvas_update_html"},
        {"canvas_update_html", {{"itemId", frame.toString()}}, "canvas_update_html"},
        {"canvas_update_html", {{"itemId", Uuid::random().toString()}}, "canvas_update_html"},
        {"canvas_update_html", {{"itemId", "not an id"}}, "canvas_update_html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments.dump());
        ran.clear();
        ASSERT_TRUE(call(c.tool, c.arguments));
        // Comparing the whole list also proves that exactly one handler ran.
        EXPECT_EQ(ran, std::vector<std::string>{c.ran});
    }
}

TEST(McpToolRegistryTest, TakesHandlersOnlyForToolsItServes) {
    McpToolRegistry tools;
    auto handler = [](const McpToolCall&, McpToolCompletion done) { done(std::string()); };
    struct Case {
        std::string name;
        bool added;
    };
    // The refused names include the tools that the dispatcher answers itself or sends to the
    // design page editor. A refused name must not be stored either, which the lookup confirms.
    const Case cases[] = {
        {"canvas_clear", true},
        {"agent_bootstrap", true},
        {"documents_list", false},
        {"agent_discover_tools", false},
        {"canvas_add_design_page", false},
        {"canvas_update_design_page", false},
        {"made_up_tool", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools.add(c.name, handler), c.added);
        EXPECT_EQ(tools.find(c.name) != nullptr, c.added);
    }
    EXPECT_FALSE(tools.add("canvas_fit_all", nullptr));
}

} // namespace
} // namespace morvex
