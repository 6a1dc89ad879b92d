/*
 * Checks the panel's decision rules as plain functions of their arguments, with no panel, process
 * or queue behind them. Simple rules are compared one call at a time, while the setup rows and the
 * progress line run through tables of named cases, with the name traced on failure. Together they
 * settle which provider and folder are used, what an empty or busy conversation shows, and when a
 * message may be sent.
 */
#include "agent/AgentPanelRules.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Status = AgentSetup::Status;
using Rules = AgentPanelRules;

TEST(AgentPanelRulesTest, ChoosesTheProvider) {
    // With no provider in the first argument, the name in the second decides, and it must match
    // exactly: "claude code" in lower case falls back to Codex, just as an empty or unknown name
    // does.
    EXPECT_EQ(Rules::provider(std::nullopt, "Claude Code"), AgentProvider::claude);
    for (auto other : {"claude code", "", "Gemini", "Codex"})
        EXPECT_EQ(Rules::provider(std::nullopt, std::string(other)), AgentProvider::codex) << other;
    EXPECT_EQ(Rules::provider(std::nullopt, std::nullopt), AgentProvider::codex);
    EXPECT_EQ(Rules::provider(AgentProvider::codex, "Claude Code"), AgentProvider::codex);
}

TEST(AgentPanelRulesTest, ShellDirectory) {
    const std::filesystem::path home = "/home/person";
    const std::filesystem::path file = "/work/designs/board.morvex";
    // Candidates are tried from left to right, and an empty text counts as absent, so "" moves on
    // to "/chosen". A file contributes its parent folder, and home is the last resort.
    EXPECT_EQ(Rules::shellDirectory("/repo", "/chosen", file, home), "/repo");
    EXPECT_EQ(Rules::shellDirectory("", "/chosen", file, home), "/chosen");
    EXPECT_EQ(Rules::shellDirectory(std::nullopt, std::nullopt, file, home), "/work/designs");
    EXPECT_EQ(Rules::shellDirectory(std::nullopt, std::nullopt, std::nullopt, home), "/home/person");
}

TEST(AgentPanelRulesTest, EmptyConversationSetupRows) {
    using P = AgentProvider;
    struct Case {
        const char* name;
        std::map<P, Status> statuses;
        P provider;
        std::vector<P> expected;
    };
    // An account status counts as ready, but apiBilling counts as needing setup. A ready own
    // provider gives no rows, a ready other provider leaves only the own row, and with neither
    // ready both are listed. Statuses that are absent, unknown or checking add no row.
    const std::vector<Case> cases = {
        {"neither ready, one needs setup",
         {{P::codex, Status::signedOut}, {P::claude, Status::missingProvider}},
         P::codex,
         {P::codex, P::claude}},
        {"the other is ready",
         {{P::codex, Status::signedOut}, {P::claude, Status::claudeAccount}},
         P::codex,
         {P::codex}},
        {"own provider ready",
         {{P::codex, Status::chatGPT}, {P::claude, Status::missingRuntime}},
         P::codex,
         {}},
        {"api billing needs setup",
         {{P::claude, Status::apiBilling}, {P::codex, Status::chatGPT}},
         P::claude,
         {P::claude}},
        {"still checking", {}, P::codex, {}},
        {"unknown is neither", {{P::codex, Status::unknown}, {P::claude, Status::checking}}, P::codex, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::emptyStateSetupProviders(c.statuses, c.provider), c.expected);
    }
}

TEST(AgentPanelRulesTest, ProgressLine) {
    AgentConversationEntry prompt;
    AgentConversationEntry toolEntry;
    toolEntry.kind = AgentConversationEntry::Kind::tool;
    const std::vector<AgentTurn> none;
    // The states below keep pointers to these vectors, so the vectors have to outlive the table.
    const std::vector<AgentTurn> withTool{AgentTurn{prompt, {toolEntry}}};
    const std::vector<AgentTurn> withoutTool{AgentTurn{prompt, {}}};
    struct Case {
        const char* name;
        Rules::TranscriptState state;
        std::optional<std::string> expected;
    };
    // Stopping is the strongest state: it shows its text even over tool rows, which otherwise
    // silence the line. A pending approval silences it too.
    const std::vector<Case> cases = {
        {"idle", {.busy = false, .turns = &withoutTool}, std::nullopt},
        {"connecting", {.busy = true, .turns = &none}, "Connecting\u2026"},
        {"working", {.busy = true, .hasEntries = true, .turns = &withoutTool}, "Working\u2026"},
        {"approval pending",
         {.busy = true, .hasEntries = true, .approvalsPending = true, .turns = &withoutTool},
         std::nullopt},
        {"tool rows show progress", {.busy = true, .hasEntries = true, .turns = &withTool}, std::nullopt},
        {"stopping shows anyway",
         {.busy = true, .stopping = true, .hasEntries = true, .turns = &withTool},
         "Stopping\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::progressLine(c.state), c.expected);
    }
}

TEST(AgentPanelRulesTest, Sending) {
    EXPECT_TRUE(Rules::isBlank(" \n\t\r\n"));
    EXPECT_FALSE(Rules::isBlank(" a "));
    EXPECT_TRUE(Rules::canSend({}, "hi"));
    EXPECT_FALSE(Rules::canSend({}, "  \n"));
    // One flag is set at a time, so each is shown to block sending by itself.
    EXPECT_FALSE(Rules::canSend({.historyLoading = true}, "hi"));
    EXPECT_FALSE(Rules::canSend({.busy = true}, "hi"));
    EXPECT_FALSE(Rules::canSend({.dictating = true}, "hi"));
    EXPECT_FALSE(Rules::canSend({.choosingProject = true}, "hi"));

    EXPECT_EQ(Rules::setupStatusText(Status::missingRuntime), "Node.js required");
    EXPECT_EQ(Rules::setupStatusText(std::nullopt), "Checking connection\u2026");
    EXPECT_EQ(Rules::setupStatusText(Status::signedOut), std::nullopt);
    EXPECT_EQ(Rules::placeholder(AgentProvider::claude), "Message Claude Code\u2026");
}

} // namespace
} // namespace morvex
