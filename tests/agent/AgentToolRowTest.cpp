/*
 * Tests how a tool call in a conversation becomes one row: its summary line, its status icon and
 * whether its output is shown. Each case builds an entry with tool() and compares the result of a
 * static function, so the tests share no state.
 */
#include "agent/AgentToolRow.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

AgentConversationEntry tool(std::string title, std::optional<std::string> kind = std::nullopt) {
    AgentConversationEntry entry;
    entry.kind = AgentConversationEntry::Kind::tool;
    entry.title = std::move(title);
    entry.toolKind = std::move(kind);
    return entry;
}

TEST(AgentToolRowTest, Summaries) {
    const std::string long80(80, 'x');
    const std::string accents(76, 'e');
    struct Case {
        const char* name;
        AgentConversationEntry tool;
        std::string expected;
    };
    // A line of 75 characters stays whole; a longer one keeps its first 70 and gains an ellipsis,
    // with a prefix for kinds such as execute and edit that does not count towards the 70. The
    // accented case has 77 characters, the first of them two bytes in UTF-8, and keeps that one
    // plus 69 more. MCP names drop the server part and turn into capitalized words.
    const std::vector<Case> cases = {
        {"mcp tool in words", tool("mcp__morvex_canvas__get_selection"), "Get Selection"},
        {"mcp name ending after the separator", tool("mcp__server__"), ""},
        {"long mcp names are never cut", tool("mcp__s__" + long80, "execute"), "X" + long80.substr(1)},
        {"first non-empty line", tool("\n\r\nls -la\nsecond"), "ls -la"},
        {"unicode line separators split", tool("\u2028first\u2029second"), "first"},
        {"empty title", tool(""), "Tool"},
        {"only newlines", tool("\n\n"), "Tool"},
        {"short execute line has no prefix", tool(std::string(20, 'c'), "execute"), std::string(20, 'c')},
        {"75 characters are kept whole", tool(std::string(75, 'c'), "read"), std::string(75, 'c')},
        {"long execute line is cut with its kind", tool(long80, "execute"),
         "Run \u00B7 " + std::string(70, 'x') + "\u2026"},
        {"unknown kinds add nothing", tool(long80, "think"), std::string(70, 'x') + "\u2026"},
        {"cuts count characters, not bytes", tool("\u00E9" + accents, "edit"),
         "Edit \u00B7 \u00E9" + std::string(69, 'e') + "\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentToolRow::summary(c.tool), c.expected);
    }
}

TEST(AgentToolRowTest, IconsAndOutput) {
    EXPECT_EQ(AgentToolRow::icon("completed"), "checkmark.circle");
    EXPECT_EQ(AgentToolRow::icon("failed"), "exclamationmark.circle");
    EXPECT_EQ(AgentToolRow::icon("interrupted"), "stop.circle");
    EXPECT_EQ(AgentToolRow::icon("pending"), "ellipsis.circle");
    EXPECT_EQ(AgentToolRow::icon("in_progress"), "ellipsis.circle");

    // Output that merely repeats the title is hidden, since the row would say the same thing
    // twice.
    auto same = tool("cat README.md");
    same.text = "cat README.md";
    EXPECT_FALSE(AgentToolRow::showsOutput(same));
    same.text = "# Readme";
    EXPECT_TRUE(AgentToolRow::showsOutput(same));
}

} // namespace
} // namespace morvex
