/*
 * Checks where agent programs are looked for and which file wins. executablePaths turns an
 * environment into an ordered folder list, and resolve walks such a list to the first usable
 * program. The tests build the folders inside a temporary home, so the expected lists are derived
 * from its path.
 */
#include "agent/AgentConversation.h"
#include "platform/AppPaths.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(AgentSearchTest, SearchesThePathThenTheFixedFolders) {
    test::TempHome home;
    const std::string h = home.root().string();
    // The versions are created out of order and must come out newest first, compared by number:
    // v20.11.1 precedes v20.9.0, although a plain text comparison would put 9 above 11.
    for (auto version : {"v18.2.0", "v20.11.1", "v20.9.0"})
        std::filesystem::create_directories(home.root() / ".nvm/versions/node" / version / "bin");
    const std::string adapters =
        (AppPaths::applicationSupport() / "AgentAdapters/node_modules/.bin").string();
    const std::vector<std::string> fixed = {
        h + "/.local/bin",
        h + "/.npm-global/bin",
        h + "/.nvm/versions/node/v20.11.1/bin",
        h + "/.nvm/versions/node/v20.9.0/bin",
        h + "/.nvm/versions/node/v18.2.0/bin",
        h + "/.volta/bin",
        "/home/linuxbrew/.linuxbrew/bin",
        "/usr/local/bin",
        "/usr/bin",
        "/bin",
        adapters,
    };
    struct Case {
        std::string name;
        std::optional<std::string> path;
        std::vector<std::string> leading;
    };
    // PATH is split at the colons, and only absolute pieces are kept, so "/a::relative/bin:/b"
    // loses its empty and its relative piece. Repeats stay, even where the fixed folders name
    // /usr/bin again.
    const std::vector<Case> cases = {
        {"absolute pieces in order", "/a::relative/bin:/b", {"/a", "/b"}},
        {"duplicates are kept", "/usr/bin:/a:/usr/bin", {"/usr/bin", "/a", "/usr/bin"}},
        {"no PATH", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment = {{"HOME", h}};
        if (c.path) environment["PATH"] = *c.path;
        auto expected = c.leading;
        expected.insert(expected.end(), fixed.begin(), fixed.end());
        EXPECT_EQ(AgentConversation::executablePaths(environment), expected);
    }
}

TEST(AgentSearchTest, ResolvesTheFirstExecutableFile) {
    test::TempHome home;
    auto first = home.root() / "first";
    auto second = home.root() / "second";
    // The first folder holds both names in unusable form: "tool" lacks the executable bit and
    // "folder" is a directory. Both must be passed over, so the search goes on to the second
    // folder instead of stopping at the first name that matches.
    test::writeText(first / "tool", "not executable");
    std::filesystem::create_directories(first / "folder");
    test::writeExecutable(second / "tool", "#!/bin/sh\n");
    test::writeExecutable(second / "folder", "#!/bin/sh\n");
    const std::vector<std::string> folders = {first.string(), second.string(), second.string()};
    EXPECT_EQ(AgentConversation::resolve("tool", folders), (second / "tool").string());
    EXPECT_EQ(AgentConversation::resolve("folder", folders), (second / "folder").string());
    EXPECT_EQ(AgentConversation::resolve("missing", folders), std::nullopt);
}

TEST(AgentSearchTest, ThreadsLiveBesideTheAdapters) {
    test::TempHome home;
    EXPECT_EQ(AgentConversation::adapterDirectory(), AppPaths::applicationSupport() / "AgentAdapters");
    EXPECT_EQ(AgentConversation::defaultHistoryDirectory(), AppPaths::applicationSupport() / "AgentThreads");
}

} // namespace
} // namespace morvex
