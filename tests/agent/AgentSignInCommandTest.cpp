/*
 * Builds a temporary home with two folders of programs and checks the sign-in command text for
 * each provider. A program found in the search list appears by its full path in single quotes,
 * while one not found appears by its bare name.
 */
#include "agent/AgentSignInCommand.h"

#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(AgentSignInCommandTest, NamesTheProgramFoundAsOneQuotedWordElseByItsName) {
    test::TempHome home;
    auto quoted = home.root() / "it's tools";
    auto other = home.root() / "other";
    std::filesystem::create_directories(quoted);
    std::filesystem::create_directories(other);
    test::writeExecutable(quoted / "claude", "#!/bin/sh\n");
    test::writeExecutable(other / "codex", "#!/bin/sh\n");
    // It lies in the folder searched first but cannot be executed, so the claude case must pass
    // over it and take the one in `quoted`.
    test::writeText(other / "claude", "not executable");
    const std::vector<std::string> searchList = {other.string(), quoted.string()};

    struct Case {
        AgentProvider provider;
        std::vector<std::string> searchList;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {AgentProvider::claude, searchList,
         "'" + home.root().string() + "/it'\"'\"'s tools/claude' auth login"},
        {AgentProvider::codex, searchList, "'" + other.string() + "/codex' login"},
        {AgentProvider::claude, {}, "claude auth login"},
        {AgentProvider::codex, {(home.root() / "missing").string()}, "codex login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(agentSignInCommand(c.provider, c.searchList), c.expected);
    }
}

} // namespace
} // namespace morvex
