/*
 * Runs WorkspaceService against real Git repositories in temporary folders: connecting and
 * reconnecting a project, telling which folder is missing, reading status and diff, and running
 * tools. The fixture turns the service's callback methods into blocking calls that return a
 * Result. A typical test builds a repository, connects to get a WorkspaceConnection and passes
 * that on to status or diff, changing files between the calls. Failures are told apart by their
 * WorkspaceErrorCase, and in places by the exact message.
 */
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;
using test::git;
using test::makeRepository;
using test::makeStorybookHost;
using test::writeText;

class WorkspaceServiceGitTest : public ::testing::Test {
  protected:
    // An empty url or command leaves it to the service to work one out from the project, while
    // values given here are taken as they are.
    Result<WorkspaceConnection> connect(const fs::path& root, const std::string& storybookPath,
                                        const std::string& url = "", std::vector<std::string> command = {}) {
        return awaitResult<WorkspaceConnection>([&](auto done) {
            fixture.service->connect(root.string(), storybookPath, url, command, std::move(done));
        });
    }
    Result<WorkspaceConnection> reconnect(const WorkspaceConnection& existing, const fs::path& selected) {
        return awaitResult<WorkspaceConnection>(
            [&](auto done) { fixture.service->reconnect(existing, selected.string(), std::move(done)); });
    }
    Result<WorkspaceStatus> status(const WorkspaceConnection& connection) {
        return awaitResult<WorkspaceStatus>(
            [&](auto done) { fixture.service->status(connection, std::move(done)); });
    }
    Result<std::string> diff(const WorkspaceConnection& connection) {
        return awaitResult<std::string>(
            [&](auto done) { fixture.service->diff(connection, std::move(done)); });
    }
    Result<std::string> run(std::vector<std::string> arguments) {
        return awaitResult<std::string>(
            [&](auto done) { fixture.service->run(std::move(arguments), std::move(done)); });
    }

    test::ServiceFixture fixture;
};

TEST_F(WorkspaceServiceGitTest, ConnectsProjectFolders) {
    auto app = test::makeTempFolder("app");
    makeRepository(app);
    makeStorybookHost(app);
    makeStorybookHost(app / "packages/ui");
    // This script and the yarn.lock decide what connect works out further down: yarn as the
    // runner, and port 6100 from -p.
    writeText(app / "packages/ui/package.json", R"({"scripts": {"storybook": "storybook dev -p 6100"}})");
    writeText(app / "packages/ui/yarn.lock", "");
    // A sibling whose path starts with the whole path text of the repository, so a plain prefix
    // comparison would count it as inside.
    auto docs = fs::path(app.string() + "-docs");
    makeStorybookHost(docs);
    writeText(app / "stories-only/Button.stories.tsx", "");
    writeText(app / "a-file", "");

    struct Case {
        const char* name;
        fs::path root;
        std::string storybookPath;
        // Must be set in each row without an error, since the checks dereference it.
        std::optional<std::string> relativePath;
        std::optional<WorkspaceErrorCase> error;
        // When empty, only the error case is compared.
        std::string message = {};
    };
    // The root may be a folder inside the repository: choosing packages/ui with "." gives the same
    // relative path, packages/ui, as choosing the top level with packages/ui. Dots are resolved
    // first, so packages/.. is the top level again.
    std::vector<Case> cases{
        {"top level", app, ".", ".", std::nullopt},
        {"top level, trailing slash and dots", app / "packages/..", "./", ".", std::nullopt},
        {"package folder as root", app / "packages/ui", ".", "packages/ui", std::nullopt},
        {"package folder below root", app, "packages/ui", "packages/ui", std::nullopt},
        {"root is a file", app / "a-file", ".", std::nullopt, WorkspaceErrorCase::invalidRoot,
         "Workspace root does not exist: " + (app / "a-file").string()},
        {"root is missing", app / "missing", ".", std::nullopt, WorkspaceErrorCase::invalidRoot},
        {"storybook above the repository", app, "..", std::nullopt,
         WorkspaceErrorCase::storybookOutsideRepository},
        {"sibling whose name begins like the repository", app, "../" + docs.filename().string(), std::nullopt,
         WorkspaceErrorCase::storybookOutsideRepository},
        {"stories without a main config", app, "stories-only", std::nullopt,
         WorkspaceErrorCase::missingStorybook,
         WorkspaceError::missingStorybook((app / "stories-only").string()).message},
        {"not a repository", docs, ".", std::nullopt, WorkspaceErrorCase::commandFailed},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto connection = connect(item.root, item.storybookPath);
        if (item.error) {
            ASSERT_FALSE(connection);
            EXPECT_EQ(WorkspaceError::caseOf(connection.error()), item.error) << connection.error().message;
            if (!item.message.empty()) {
                EXPECT_EQ(connection.error().message, item.message);
            }
            continue;
        }
        ASSERT_TRUE(connection) << connection.error().message;
        EXPECT_EQ(connection->repositoryRoot, app.string());
        EXPECT_EQ(connection->repositoryName, app.filename().string());
        EXPECT_EQ(connection->storybookRelativePath, *item.relativePath);
        EXPECT_EQ(connection->repositoryRemote, std::nullopt);
    }

    auto ui = connect(app, "packages/ui");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->startCommand, (std::vector<std::string>{"yarn", "storybook", "--no-open"}));
    EXPECT_EQ(ui->storybookURL, "http://127.0.0.1:6100");
    // The top level yields no start command, which is not an error; the address then falls back to
    // port 6006.
    auto top = connect(app, ".");
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->startCommand.empty());
    EXPECT_EQ(top->storybookURL, "http://127.0.0.1:6006");
    auto given = connect(app, ".", "http://127.0.0.1:7000", {"./run-storybook"});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->startCommand, std::vector<std::string>{"./run-storybook"});
    EXPECT_EQ(given->storybookURL, "http://127.0.0.1:7000");
}

TEST_F(WorkspaceServiceGitTest, ConnectsThroughALinkedFolder) {
    auto app = test::makeTempFolder("real");
    makeRepository(app);
    makeStorybookHost(app / "web");
    auto link = fs::path(app.string() + "-link");
    fs::create_symlink(app, link);
    auto connection = connect(link, "web");
    ASSERT_TRUE(connection) << connection.error().message;
    // The link is resolved, so the connection stores the real folder whichever way the project was
    // reached.
    EXPECT_EQ(connection->repositoryRoot, app.string());
    EXPECT_EQ(connection->storybookRelativePath, "web");
}

TEST_F(WorkspaceServiceGitTest, ReadsTheOriginRemote) {
    auto app = test::makeTempFolder("remote");
    makeRepository(app);
    makeStorybookHost(app);
    // The .invalid domain is reserved and does not resolve, so connect has to read the remote from
    // the configuration without contacting it.
    git(app, {"remote", "add", "origin", "git@example.invalid:team/app.git"});
    auto connection = connect(app, ".");
    ASSERT_TRUE(connection) << connection.error().message;
    EXPECT_EQ(connection->repositoryRemote, "git@example.invalid:team/app.git");
}

TEST_F(WorkspaceServiceGitTest, ReconnectPrefersTheStoredFolderThenTheChoiceThenItsChildren) {
    auto app = test::makeTempFolder("moved");
    makeRepository(app);
    makeStorybookHost(app / "packages/ui");
    makeStorybookHost(app / "web");
    // The stored root no longer matters to where reconnect looks: it tries the relative folder
    // under the newly selected one. Port 6010 and the pnpm command appear nowhere in the project
    // set up here, so finding them in the result shows that they were carried over.
    WorkspaceConnection existing{
        "old", "/old/place", std::nullopt, "packages/ui", "http://127.0.0.1:6010", {"pnpm", "storybook"}};

    auto stored = reconnect(existing, app);
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(stored->storybookRelativePath, "packages/ui");
    EXPECT_EQ(stored->storybookURL, "http://127.0.0.1:6010");
    EXPECT_EQ(stored->startCommand, (std::vector<std::string>{"pnpm", "storybook"}));

    // With the stored folder missing and no Storybook config in app itself, the search goes on to
    // the children of the selected folder. Here web is such a child, whereas packages/ui lies a
    // level deeper.
    existing.storybookRelativePath = "gone";
    auto child = reconnect(existing, app);
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_EQ(child->storybookRelativePath, "web");

    // Now app and web both qualify, and the selected folder wins over its child.
    makeStorybookHost(app);
    auto itself = reconnect(existing, app);
    ASSERT_TRUE(itself);
    EXPECT_EQ(itself->storybookRelativePath, ".");

    auto empty = test::makeTempFolder("empty");
    auto none = reconnect(existing, empty);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, WorkspaceError::missingStorybook(empty.string()).message);
    // A selected folder that does not exist is a different error from one that holds no Storybook.
    auto missing = reconnect(existing, empty / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(WorkspaceError::caseOf(missing.error()), WorkspaceErrorCase::invalidRoot);
}

TEST_F(WorkspaceServiceGitTest, TellsWhichFolderIsMissing) {
    auto app = test::makeTempFolder("issue");
    makeStorybookHost(app / "ui");
    // No repository is made here, so pathIssue has to judge by the folders alone.
    WorkspaceConnection connection{"app", app.string(), std::nullopt, "ui", "", {}};
    EXPECT_EQ(WorkspaceService::pathIssue(connection), std::nullopt);
    connection.storybookRelativePath = "gone";
    EXPECT_EQ(WorkspaceService::pathIssue(connection), WorkspacePathIssue::storybookFolder);
    // Both folders are missing now, and the project folder is the one reported, since the
    // Storybook folder is looked up below it.
    connection.repositoryRoot = (app / "gone").string();
    EXPECT_EQ(WorkspaceService::pathIssue(connection), WorkspacePathIssue::projectFolder);
}

TEST_F(WorkspaceServiceGitTest, ReadsStatusAndDiff) {
    auto app = test::makeTempFolder("status");
    makeRepository(app);
    makeStorybookHost(app);
    auto connection = connect(app, ".");
    ASSERT_TRUE(connection) << connection.error().message;

    auto clean = status(*connection);
    ASSERT_TRUE(clean) << clean.error().message;
    EXPECT_EQ(clean->branch, "main");
    EXPECT_TRUE(clean->isDirty); // the untracked Storybook config
    // Git's short status gives an untracked folder as one line with a trailing slash rather than a
    // line for each file.
    EXPECT_EQ(clean->status, std::vector<std::string>{"?? .storybook/"});
    // Committing the config is what makes the working copy clean for the next readings.
    git(app, {"add", "."});
    git(app, {"commit", "-q", "-m", "Storybook"});
    clean = status(*connection);
    ASSERT_TRUE(clean);
    EXPECT_FALSE(clean->isDirty);
    EXPECT_TRUE(clean->status.empty());
    EXPECT_EQ(diff(*connection), "");

    writeText(app / "README.md", "changed\n");
    auto dirty = status(*connection);
    ASSERT_TRUE(dirty);
    // The leading space carries meaning: the first column is the index and the second the working
    // tree. Trimming the line would lose the difference between an unstaged change and a staged
    // one.
    EXPECT_EQ(dirty->status, std::vector<std::string>{" M README.md"});
    EXPECT_FALSE(dirty->storybookRunning);
    auto changes = diff(*connection);
    ASSERT_TRUE(changes);
    EXPECT_NE(changes->find("-hello\n+changed\n"), std::string::npos) << *changes;

    git(app, {"checkout", "-q", "--detach"});
    // A detached head gives an empty branch here, whereas WorkspaceRevision puts a short commit in
    // its place.
    auto detached = status(*connection);
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->branch, "");

    connection->repositoryRoot = (app / "gone").string();
    auto failed = status(*connection);
    ASSERT_FALSE(failed);
    EXPECT_EQ(WorkspaceError::caseOf(failed.error()), WorkspaceErrorCase::commandFailed);
    // Failed Git calls and failed tools share this opening, with the command in brackets after it.
    EXPECT_TRUE(failed.error().message.starts_with("Storybook failed to start (git -C "))
        << failed.error().message;
}

TEST_F(WorkspaceServiceGitTest, GitsStandardErrorNeverBecomesData) {
    auto app = test::makeTempFolder("noisy");
    makeRepository(app);
    makeStorybookHost(app);
    writeText(app / "README.md", "changed\n");
    // Tracing makes every Git command write to standard error.
    setenv("GIT_TRACE", "1", 1);
    // No ASSERT may stand between setenv and unsetenv: a failing one returns from the test and
    // would leave GIT_TRACE set for the tests after it. For the same reason a failed connection is
    // passed on as a failed status and checked later.
    auto connection = connect(app, ".");
    auto result =
        connection ? status(*connection) : Result<WorkspaceStatus>(std::unexpected(connection.error()));
    unsetenv("GIT_TRACE");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(connection->repositoryRoot, app.string());
    EXPECT_EQ(result->branch, "main");
    EXPECT_EQ(result->status, (std::vector<std::string>{" M README.md", "?? .storybook/"}));
}

TEST_F(WorkspaceServiceGitTest, NeverRunsProgramsTheRepositoryConfigures) {
    auto app = test::makeTempFolder("hostile");
    makeRepository(app);
    makeStorybookHost(app);
    auto marker = app.string() + "-ran";
    auto program = fs::path(app.string() + "-program");
    // Each run adds a line to the marker file, and cat passes the input on so that a filter would
    // seem to work. Only the marker can therefore tell that the program ran.
    test::makeExecutable(program, "#!/bin/sh\necho \"$0 $*\" >> '" + marker + "'\ncat\n");
    writeText(app / ".gitattributes", "*.txt filter=evil diff=evil\n");
    writeText(app / "data.txt", "one\n");
    // Committed before the drivers are configured, because git add would itself run the clean
    // filter and create the marker.
    git(app, {"add", "."});
    git(app, {"commit", "-q", "-m", "Data"});
    for (const char* key : {"filter.evil.clean", "filter.evil.smudge", "diff.evil.textconv", "diff.external"})
        git(app, {"config", key, program.string()});
    // With required set, Git treats a missing or failing filter as an error, so merely blanking
    // the filter command would make reading the changed file fail.
    git(app, {"config", "filter.evil.required", "true"});
    git(app, {"config", "core.fsmonitor", program.string()});
    // The new text is as long as the old, 4 bytes, so Git can't see the change by size and has to
    // compare contents, the point where a clean filter would run.
    writeText(app / "data.txt", "two\n");

    auto connection = connect(app, ".");
    ASSERT_TRUE(connection) << connection.error().message;
    auto result = status(*connection);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->status, std::vector<std::string>{" M data.txt"});
    auto changes = diff(*connection);
    ASSERT_TRUE(changes) << changes.error().message;
    EXPECT_NE(changes->find("-one\n+two\n"), std::string::npos) << *changes;
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(WorkspaceServiceGitTest, RunsToolsFromTheDeveloperPath) {
    // An empty list is refused with an ordinary error, and the brackets that otherwise hold the
    // command stay empty.
    auto empty = run({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Storybook failed to start ().\nEmpty command");

    auto missing = run({"morvex-no-such-tool", "--flag"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(WorkspaceError::caseOf(missing.error()), WorkspaceErrorCase::commandFailed);
    EXPECT_TRUE(
        missing.error().message.starts_with("Storybook failed to start (morvex-no-such-tool --flag).\n"))
        << missing.error().message;
    EXPECT_NE(missing.error().message.find("morvex-no-such-tool"), std::string::npos);

    // On success standard error is dropped, so the warning does not reach the caller.
    auto ok = run({"sh", "-c", "echo out; echo warning >&2"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "out\n");

    // On failure both streams go into the message: standard output first, then standard error,
    // with the final newline cut.
    auto failed = run({"sh", "-c", "echo partial; echo broken >&2; exit 2"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              "Storybook failed to start (sh -c echo partial; echo broken >&2; exit 2).\npartial\nbroken");
}

} // namespace
} // namespace morvex
