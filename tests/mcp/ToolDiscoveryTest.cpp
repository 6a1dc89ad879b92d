/*
 * Checks discoverTools, which takes JSON arguments and gives back either JSON text or an error
 * with a code and a message. Without a usable filter the answer lists groups and tool names; with
 * a group or names filter it carries tool records, plus guidance or unknownNames where they apply.
 * Success cases go through the helper discovered, while the refusal test calls discoverTools
 * itself to read the error.
 */
#include "mcp/ToolDiscovery.h"

#include "mcp/ToolCatalog.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// The expectation is non-fatal, so after a failure the helper still returns, with a null value in
// place of a parsed answer. The error message is evaluated on failure only, when there is an error
// to read.
nlohmann::json discovered(const nlohmann::json& arguments) {
    auto text = discoverTools(arguments);
    EXPECT_TRUE(text) << text.error().message;
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

std::vector<std::string> toolNamesOf(const nlohmann::json& answer) {
    std::vector<std::string> names;
    for (const auto& tool : answer["tools"])
        names.push_back(tool["name"]);
    return names;
}

TEST(ToolDiscoveryTest, WithoutArgumentsListsGroupsAndNames) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
    };
    // A filter of the wrong type counts as absent. One entry that is not text discards the whole
    // names list, so canvas_get_state next to 3 gives the same answer as no arguments.
    const Case cases[] = {
        {"empty", nlohmann::json::object()},
        {"names not an array", {{"names", "canvas_get_state"}}},
        {"names not all texts", {{"names", {"canvas_get_state", 3}}}},
        {"group not text", {{"group", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = discovered(c.arguments);
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer["groups"].size(), 7u);
        EXPECT_EQ(answer["groups"][0]["name"], "core");
        EXPECT_EQ(answer["toolNames"], nlohmann::json(toolNames()));
        int total = 0;
        for (const auto& group : answer["groups"])
            total += group["count"].get<int>();
        EXPECT_EQ(total, 52);
    }
}

TEST(ToolDiscoveryTest, FiltersByGroupAndNames) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::vector<std::string> tools;
        bool guidance;
        std::optional<std::vector<std::string>> unknownNames;
    };
    // Group and names combine as an intersection. In the last case canvas_clear is known but
    // outside comments, so it is dropped silently, while x is reported twice because unknown names
    // keep their repeats. Known names appear once, in catalogue order. An empty names array is a
    // real filter that selects nothing.
    const Case cases[] = {
        {"one group",
         {{"group", "react"}},
         {"canvas_add_story", "canvas_update_story", "canvas_set_globals", "canvas_add_design_page",
          "canvas_update_design_page"},
         true,
         std::nullopt},
        {"known names in catalogue order, once",
         {{"names", {"canvas_get_state", "agent_bootstrap", "canvas_get_state"}}},
         {"agent_bootstrap", "canvas_get_state"},
         false,
         std::nullopt},
        {"mixed names", {{"names", {"canvas_get_state", "nope"}}}, {"canvas_get_state"}, false, {{"nope"}}},
        {"empty names", {{"names", nlohmann::json::array()}}, {}, false, std::nullopt},
        {"names outside the group",
         {{"names", {"canvas_get_state"}}, {"group", "html"}},
         {},
         true,
         std::nullopt},
        {"names inside the group",
         {{"names", {"comments_list", "canvas_clear", "x", "x"}}, {"group", "comments"}},
         {"comments_list"},
         true,
         {{"x", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = discovered(c.arguments);
        EXPECT_EQ(toolNamesOf(answer), c.tools);
        EXPECT_EQ(answer.contains("guidance"), c.guidance);
        EXPECT_EQ(answer.contains("unknownNames"), c.unknownNames.has_value());
        if (c.unknownNames) {
            EXPECT_EQ(answer["unknownNames"], nlohmann::json(*c.unknownNames));
        }
        EXPECT_FALSE(answer.contains("groups"));
    }
    auto html = discovered({{"group", "html"}});
    EXPECT_EQ(
        html["guidance"],
        nlohmann::json::array({"Create with canvas_add_html; screenshot:true bundles review in the same "
                               "response. For edits use known selectors directly and batch with "
                               "canvas_edit_nodes; screenshot:true also works on edit_node/edit_nodes."}));
    // The first html tool is also the first catalogue record, and it must arrive whole, not as a
    // bare name.
    EXPECT_EQ(html["tools"][0], nlohmann::json(toolCatalog()[0]));
}

TEST(ToolDiscoveryTest, RefusesUnknownGroupsBeforeUnknownNames) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::string code;
        std::string message;
    };
    // An empty group text is an unknown group, not an omitted one. Unknown names are refused here
    // because none of those given is known; beside a known name they would go into unknownNames of
    // a normal answer.
    const Case cases[] = {
        {"wrong case",
         {{"group", "HTML"}},
         "UNKNOWN_TOOL_GROUP",
         "Unknown tool group; omit group to list groups."},
        {"empty group",
         {{"group", ""}},
         "UNKNOWN_TOOL_GROUP",
         "Unknown tool group; omit group to list groups."},
        {"group error first",
         {{"group", "nope"}, {"names", {"a"}}},
         "UNKNOWN_TOOL_GROUP",
         "Unknown tool group; omit group to list groups."},
        {"all names unknown",
         {{"names", {"alpha", "beta"}}},
         "UNKNOWN_TOOL",
         "Unknown tools: alpha, beta. Use bootstrap commonTools, or discover without arguments to list "
         "names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = discoverTools(c.arguments);
        // Fatal, because error() may be read only when the result holds no value.
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, c.code);
        EXPECT_EQ(answer.error().message, c.message);
    }
}

} // namespace
} // namespace morvex
