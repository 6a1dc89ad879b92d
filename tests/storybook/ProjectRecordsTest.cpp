/*
 * Covers the text and data handling around a connected Storybook workspace: error messages, status
 * built from git output, git settings, server arguments, log tails and addresses. Most tests are
 * tables that compare exact results, so a change of wording or argument order fails here. Git
 * output is supplied as literal text, and the server arguments are only built, not run. The log
 * file test is the one that writes to disk, through a file that ServerLog::create names.
 */
#include "storybook/GitCommand.h"
#include "storybook/ManagedStart.h"
#include "storybook/ServerLog.h"
#include "storybook/StorybookAddress.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceStatus.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

TEST(WorkspaceErrorTest, DescriptionsAndCodes) {
    struct Case {
        Error error;
        WorkspaceErrorCase errorCase;
        std::string message;
    };
    // For commandFailed the detail is trimmed and put on a line of its own. A detail of blanks
    // trims to nothing, and then the line break goes too, as in the npm row. An empty command
    // still leaves its pair of brackets.
    std::vector<Case> cases{
        {WorkspaceError::invalidRoot("/x"), WorkspaceErrorCase::invalidRoot,
         "Workspace root does not exist: /x"},
        {WorkspaceError::missingStorybook("/r"), WorkspaceErrorCase::missingStorybook,
         "No Storybook main config found at /r/.storybook/main.{ts,tsx,js,jsx,mjs,cjs}. A folder containing "
         "only "
         "stories is not a Storybook host; call workspace_connect with rootPath alone to discover hosts."},
        {WorkspaceError::commandFailed("git status", "  fatal: no\n\n"), WorkspaceErrorCase::commandFailed,
         "Storybook failed to start (git status).\nfatal: no"},
        {WorkspaceError::commandFailed("", "Empty command"), WorkspaceErrorCase::commandFailed,
         "Storybook failed to start ().\nEmpty command"},
        {WorkspaceError::commandFailed("npm", " \n"), WorkspaceErrorCase::commandFailed,
         "Storybook failed to start (npm)."},
        {WorkspaceError::designPageNotIndexed("Why."), WorkspaceErrorCase::designPageNotIndexed,
         "Storybook did not index Morvex/Design pages. Why."},
        {WorkspaceError::storybookOutsideRepository(), WorkspaceErrorCase::storybookOutsideRepository,
         "Storybook must live inside the connected Git repository."},
        {WorkspaceError::missingStartCommand(), WorkspaceErrorCase::missingStartCommand,
         "No Storybook start command is configured."},
        {WorkspaceError::invalidStorybookURL(), WorkspaceErrorCase::invalidStorybookURL,
         "The configured Storybook URL is invalid."},
        {WorkspaceError::invalidStorybookResponse(), WorkspaceErrorCase::invalidStorybookResponse,
         "This address is not returning a Storybook story index. Check the server and port."},
        {WorkspaceError::storybookUnavailable(), WorkspaceErrorCase::storybookUnavailable,
         "Storybook isn’t running."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.message);
        EXPECT_EQ(item.error.message, item.message);
        EXPECT_EQ(WorkspaceError::caseOf(item.error), item.errorCase);
    }
    // An error that WorkspaceError did not make belongs to no case, so callers of caseOf must be
    // ready for an empty answer.
    EXPECT_EQ(WorkspaceError::caseOf(Error{"other", "http.timedOut"}), std::nullopt);
}

TEST(WorkspaceStatusTest, ReadsGitOutput) {
    struct Case {
        const char* name;
        std::string branch;
        std::string porcelain;
        std::string expectedBranch;
        bool dirty;
        std::vector<std::string> lines;
    };
    // In git's porcelain format the first column is the index and the second the work tree, so "
    // M" and "M " mean different things and a line must not be trimmed at its start. Line ends do
    // go: "M  a\r\n\n" becomes the single entry "M  a". A detached head has no branch name, which
    // is kept as empty text.
    std::vector<Case> cases{
        {"clean", "main\n", "", "main", false, {}},
        {"detached head", "\n", "", "", false, {}},
        {"work-tree change keeps its blank",
         "feature/x\n",
         " M src/a.ts\n?? new.txt\n",
         "feature/x",
         true,
         {" M src/a.ts", "?? new.txt"}},
        {"blank lines dropped", "main", "M  a\r\n\n", "main", true, {"M  a"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto status = WorkspaceStatus::fromGitOutput({}, item.branch, item.porcelain, true);
        EXPECT_EQ(status.branch, item.expectedBranch);
        EXPECT_EQ(status.isDirty, item.dirty);
        EXPECT_EQ(status.status, item.lines);
        EXPECT_TRUE(status.storybookRunning);
    }
}

TEST(WorkspaceStatusTest, JsonRoundTrip) {
    WorkspaceStatus status;
    status.workspace = {
        "app", "/work/app", std::nullopt, ".", "http://127.0.0.1:6006", {"npm", "run", "storybook"}};
    status.branch = "main";
    status.isDirty = true;
    status.status = {" M a"};
    auto json = toJson(status);
    EXPECT_EQ(json.at("branch"), "main");
    // The test does not set this field, so the default of false must be written out too.
    EXPECT_EQ(json.at("storybookRunning"), false);
    EXPECT_EQ(json.at("workspace").at("repositoryRoot"), "/work/app");
    auto decoded = workspaceStatusFromJson(json);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, status);
    // A missing isDirty fails the decoding, so an incomplete record is not mistaken for a clean
    // work tree.
    json.erase("isDirty");
    EXPECT_FALSE(workspaceStatusFromJson(json));
}

TEST(GitCommandTest, FindsTheRepositorysOwnFilterDrivers) {
    using namespace std::string_literals;
    // Scope and key alternate, each ended by a zero byte. The s suffix keeps the whole text; as a
    // plain C string it would stop after "global". The global lfs entry is skipped by its scope,
    // while local and worktree entries count. The name runs from the first dot to the last, so
    // filter.a.b=c d.process gives "a.b=c d". The two evil entries give one name, and "filter.",
    // "core.x" and "filter.x" give none.
    auto output = "global\0filter.lfs.clean\0local\0filter.evil.clean\0local\0filter.evil.smudge\0"
                  "worktree\0filter.a.b=c d.process\0local\0filter.\0local\0core.x\0local\0filter.x"s;
    EXPECT_EQ(GitCommand::repositoryFilterNames(output), (std::vector<std::string>{"evil", "a.b=c d"}));
}

TEST(GitCommandTest, EnvironmentSwitchesOffRepositoryPrograms) {
    auto environment = GitCommand::environment({"evil"});
    // With this set to 0, git skips optional work that needs a lock, such as refreshing the index
    // during a status call.
    EXPECT_EQ(environment.at("GIT_OPTIONAL_LOCKS"), "0");
    int count = std::stoi(environment.at("GIT_CONFIG_COUNT"));
    std::map<std::string, std::string> settings;
    // Git reads the numbered pairs from 0 up to the count, so at() throws here if a number is left
    // out. Collecting them in a map keeps the test independent of their order.
    for (int index = 0; index < count; ++index)
        settings[environment.at("GIT_CONFIG_KEY_" + std::to_string(index))] =
            environment.at("GIT_CONFIG_VALUE_" + std::to_string(index));
    // One filter name gives four settings, five with core.fsmonitor. The empty commands override
    // the repository's own, and required must be false because git reports an error when a
    // required filter cannot do its work.
    EXPECT_EQ(settings, (std::map<std::string, std::string>{{"core.fsmonitor", "false"},
                                                            {"filter.evil.clean", ""},
                                                            {"filter.evil.smudge", ""},
                                                            {"filter.evil.process", ""},
                                                            {"filter.evil.required", "false"}}));
}

TEST(ManagedStartTest, BuildsTheServerArguments) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* name;
        Words command;
        std::string address;
        Words expected;
    };
    Words tail{"--config-dir", "/d/.storybook", "--exact-port", "--ci", "--no-open"};
    // Puts the fixed options between the command's own words and the host and port, the order that
    // every row expects. Both lists are taken by value, so the lambda can extend head freely.
    auto with = [&](Words head, Words rest) {
        head.insert(head.end(), tail.begin(), tail.end());
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    // The program itself is not part of the result. npm run needs -- to pass options on to the
    // script, and one already there is not repeated; npm exec, pnpm and yarn get none. The host is
    // passed on only when it is local, with ::1 losing its brackets, so example.com yields just
    // the port. An address without a port gives just the host, and one that cannot be parsed gives
    // neither.
    std::vector<Case> cases{
        {"npm run gets --",
         {"npm", "run", "storybook"},
         "http://127.0.0.1:6006",
         with({"run", "storybook", "--"}, {"--host", "127.0.0.1", "--port", "6006"})},
        {"npm run with -- already",
         {"npm", "run", "storybook", "--", "--no-open"},
         "http://localhost:6010",
         with({"run", "storybook", "--", "--no-open"}, {"--host", "localhost", "--port", "6010"})},
        {"npm exec gets no --",
         {"npm", "exec", "storybook"},
         "http://[::1]:7000",
         with({"exec", "storybook"}, {"--host", "::1", "--port", "7000"})},
        {"non-local host: port only",
         {"pnpm", "storybook"},
         "http://example.com:6006",
         with({"storybook"}, {"--port", "6006"})},
        {"no port", {"yarn", "storybook"}, "http://127.0.0.1", with({"storybook"}, {"--host", "127.0.0.1"})},
        {"unparsable address", {"./sb"}, "not a url", with({}, {})},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(managedStartArguments(item.command, "/d/.storybook", item.address), item.expected);
    }
}

TEST(ServerLogTest, KeepsTheLastTwentyLines) {
    std::string text;
    // The blank line after each entry must not count towards the twenty; if it did, only about ten
    // numbered lines would survive instead of 6 to 25.
    for (int line = 1; line <= 25; ++line)
        text += "line " + std::to_string(line) + "\n\n";
    std::string expected;
    for (int line = 6; line <= 25; ++line)
        expected += (line > 6 ? "\n" : "") + ("line " + std::to_string(line));
    EXPECT_EQ(ServerLog::recentLines(text), expected);
    EXPECT_EQ(ServerLog::recentLines(" \n\t\n"), "(no output)");
    EXPECT_EQ(ServerLog::recentLines("only"), "only");
}

TEST(ServerLogTest, ReadsTheTailOfALogFile) {
    // No path, a file that does not exist and a log with nothing in it all give the same
    // placeholder, so callers can show the result as it is.
    EXPECT_EQ(ServerLog::recentOutput(std::nullopt), "(no output)");
    EXPECT_EQ(ServerLog::recentOutput(fs::path("/nonexistent.log")), "(no output)");
    auto log = ServerLog::create();
    ASSERT_TRUE(log) << log.error().message;
    EXPECT_EQ(log->parent_path(), ServerLog::folder());
    EXPECT_EQ(log->extension(), ".log");
    EXPECT_EQ(ServerLog::recentOutput(*log), "(no output)");
    // A long first line pushes the tail's start into a multi-byte character.
    test::writeText(*log, std::string(40'000, 'x') + "\xC3\xA9" + std::string(31'993, 'y') + "\nlast\n");
    auto tail = ServerLog::recentOutput(*log);
    // The stray half becomes the replacement character EF BF BD, which keeps the result valid
    // UTF-8. A failure prints just the first ten bytes instead of the whole tail.
    EXPECT_TRUE(tail.starts_with("\xEF\xBF\xBD" + std::string(31'993, 'y'))) << tail.substr(0, 10);
    EXPECT_TRUE(tail.ends_with("\nlast"));
}

TEST(StorybookAddressTest, ParsesAndRewritesAddresses) {
    struct Case {
        const char* address;
        std::optional<std::string> host;
        std::optional<int> port;
        bool local;
    };
    std::vector<Case> cases{
        {"http://127.0.0.1:6006", "127.0.0.1", 6006, true},
        {"http://localhost", "localhost", std::nullopt, true},
        {"http://[::1]:7000/", "::1", 7000, true},
        {"https://example.com:6006", "example.com", 6006, false},
        {"127.0.0.1:6006", std::nullopt, std::nullopt, false},
        {"not a url", std::nullopt, std::nullopt, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.address);
        auto parsed = StorybookAddress::parse(item.address);
        // For these rows it is left open whether parsing fails or gives an address that is not
        // local; the loop then moves on, since there may be nothing to compare.
        if (!item.host) {
            EXPECT_TRUE(!parsed || !parsed->isLocal());
            continue;
        }
        // Has to be an ASSERT, because the lines below read through parsed.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->host, *item.host);
        EXPECT_EQ(parsed->port, item.port);
        EXPECT_EQ(parsed->isLocal(), item.local);
    }
    // Only the host and port are replaced; scheme, path and query stay as they were.
    EXPECT_EQ(StorybookAddress::withHostAndPort("http://localhost:6006/path?q=1", "127.0.0.1", 6007),
              "http://127.0.0.1:6007/path?q=1");
}

} // namespace
} // namespace morvex
