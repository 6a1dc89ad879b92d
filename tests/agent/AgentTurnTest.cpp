/*
 * Builds agent turns from hand-made entries and checks what is derived from them: the split
 * between progress and reply, the current tool, the failure count and the activity title. One
 * helper makes an entry, the other puts a list of them behind a fixed prompt, so the tests vary
 * the entries and, for the titles, also the elapsed time and the running flag.
 */
#include "agent/AgentTurn.h"

#include <cmath>
#include <gtest/gtest.h>

namespace morvex {
namespace {

using Kind = AgentConversationEntry::Kind;

AgentConversationEntry turnEntry(Kind kind, std::string text, std::string status = {}) {
    AgentConversationEntry value;
    value.kind = kind;
    // Reads `text` before the next line moves it away; in the other order the title would come out
    // empty.
    value.title = kind == Kind::user ? "You" : text;
    value.text = std::move(text);
    value.status = std::move(status);
    return value;
}

AgentTurn turnOf(std::vector<AgentConversationEntry> entries) {
    return AgentTurn{turnEntry(Kind::user, "prompt"), std::move(entries)};
}

TEST(AgentTurnTest, SplitsProgressFromReplyAtTheLastToolCall) {
    auto a = turnEntry(Kind::reply, "A");
    auto b = turnEntry(Kind::reply, "B");
    auto c = turnEntry(Kind::reply, "C");
    // The last tool call, t2, is the border: A and B come before it and count as progress, C comes
    // after it and is the reply.
    auto turn = turnOf({a, turnEntry(Kind::tool, "t1"), b, turnEntry(Kind::tool, "t2"), c});
    EXPECT_EQ(turn.progress(), (std::vector{a, b}));
    EXPECT_EQ(turn.reply(), "C");

    auto noTools = turnOf({a, b});
    EXPECT_TRUE(noTools.progress().empty());
    EXPECT_EQ(noTools.reply(), "A\n\nB");

    auto endsInTool = turnOf({a, turnEntry(Kind::tool, "t")});
    EXPECT_EQ(endsInTool.reply(), "");
    EXPECT_EQ(endsInTool.progress(), std::vector{a});
}

TEST(AgentTurnTest, CurrentToolAndFailures) {
    auto inProgress = turnEntry(Kind::tool, "running", "in_progress");
    auto turn = turnOf(
        {turnEntry(Kind::tool, "x", "completed"), inProgress, turnEntry(Kind::tool, "y", "completed")});
    // The running call wins although a completed one follows it in the list.
    EXPECT_EQ(turn.currentTool(), inProgress);

    auto failed = turnEntry(Kind::tool, "broke", "failed");
    auto finished = turnOf({turnEntry(Kind::tool, "x", "completed"), failed});
    EXPECT_EQ(finished.currentTool(), failed);
    EXPECT_EQ(finished.failures(), 1u);
    EXPECT_FALSE(turnOf({}).currentTool().has_value());
}

TEST(AgentTurnTest, ActivityTitles) {
    auto oneTool = turnOf({turnEntry(Kind::tool, "a", "completed")});
    auto threeTools =
        turnOf({turnEntry(Kind::tool, "a"), turnEntry(Kind::tool, "b"), turnEntry(Kind::tool, "c")});
    struct Case {
        const char* name;
        AgentTurn turn;
        std::optional<double> elapsed;
        bool running;
        std::string expected;
    };
    // Elapsed time counts once it reaches a second: 75 gives 1m 15s and 120.7 gives 2m, while 0.4,
    // a missing value and NaN fall back to the number of tool calls.
    const std::vector<Case> cases = {
        {"under a second", oneTool, 0.4, false, "1 tool call"},
        {"no time", threeTools, std::nullopt, false, "3 tool calls"},
        {"not a number", threeTools, std::nan(""), false, "3 tool calls"},
        {"minutes and seconds", threeTools, 75, false, "Worked for 1m 15s"},
        {"whole minutes", oneTool, 120.7, false, "Worked for 2m"},
        {"running", threeTools, 75, true, "Activity \u00B7 3"},
    };
    // Copies the case, because the elapsed time is written into its prompt and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.turn.prompt.elapsed = c.elapsed;
        EXPECT_EQ(c.turn.activityTitle(c.running), c.expected);
    }
}

} // namespace
} // namespace morvex
