/*
 * Checks what WorkspaceRevision::read reports for a folder: the branch and full commit of the
 * repository around it, or nothing where there is no commit to read. Real Git commands move a
 * temporary repository along, and the commits read are compared with what git rev-parse HEAD
 * prints.
 */
#include "storybook/WorkspaceRevision.h"

#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::git;

std::optional<WorkspaceRevision> readRevision(const fs::path& folder) {
    // The outer optional says that the callback has run, the inner one what it gave; with a single
    // one, a folder without a revision would look like a missing answer.
    std::optional<std::optional<WorkspaceRevision>> result;
    WorkspaceRevision::read(folder, [&](std::optional<WorkspaceRevision> revision) { result = revision; });
    test::spinUntil([&] { return result.has_value(); });
    return *result;
}

std::string head(const fs::path& repository) {
    auto text = git(repository, {"rev-parse", "HEAD"});
    return text.substr(0, text.find('\n'));
}

TEST(WorkspaceRevisionTest, ReadsBranchAndCommitAsTheWorkingCopyMoves) {
    auto repository = test::makeTempFolder("revision");
    test::makeRepository(repository);
    test::writeText(repository / "src/a.txt", "a\n");

    auto first = readRevision(repository / "src");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (WorkspaceRevision{"main", head(repository)}));
    EXPECT_EQ(first->commit.size(), 40u);
    EXPECT_EQ(readRevision(repository), first);

    struct Step {
        const char* name;
        std::vector<std::string> command;
        bool detached;
        std::string branch;
    };
    const std::vector<Step> steps{
        {"a new branch", {"checkout", "-q", "-b", "feature/x"}, false, "feature/x"},
        {"a commit on the same branch", {"commit", "-q", "--allow-empty", "-m", "More"}, false, "feature/x"},
        {"a detached head", {"checkout", "-q", "--detach", "main"}, true, ""},
    };
    auto previous = *first;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        git(repository, step.command);
        auto revision = readRevision(repository);
        ASSERT_TRUE(revision);
        EXPECT_EQ(revision->commit, head(repository));
        // A detached head has no branch name, so the first 8 characters of the commit stand in for
        // it.
        EXPECT_EQ(revision->branch, step.detached ? head(repository).substr(0, 8) : step.branch);
        // The first step changes just the branch and the second just the commit, so both must take
        // part in the comparison.
        EXPECT_NE(*revision, previous);
        previous = *revision;
    }
}

// The empty repository is on a branch main that has no commit yet, plain is no repository, and the
// last folder does not exist; the three give the same answer.
TEST(WorkspaceRevisionTest, NothingWithoutACommit) {
    auto plain = test::makeTempFolder("plain");
    auto empty = test::makeTempFolder("empty-repository");
    git(empty, {"init", "-q", "-b", "main"});
    for (const auto& folder : {plain, empty, plain / "missing"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(readRevision(folder), std::nullopt);
    }
}

} // namespace
} // namespace morvex
