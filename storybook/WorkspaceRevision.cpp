/*
 * Finds the commit and branch of a working copy by running two Git commands, the second started
 * from the completion of the first. A failed commit lookup ends the read with none, whereas a
 * failed branch lookup falls back to a shortened commit.
 */
#include "storybook/WorkspaceRevision.h"

#include "platform/ProcessRunner.h"
#include "storybook/GitCommand.h"
#include "storybook/TextTrim.h"

#include <glib.h>
#include <utility>

namespace morvex {

namespace {

// A fixed program: the repository's folder must not choose which Git runs.
constexpr const char* kGitExecutable = "/usr/bin/git";
constexpr std::size_t kDetachedBranchLength = 8;

ProcessRequest gitRequest(const std::filesystem::path& folder,
                          std::initializer_list<std::string_view> arguments) {
    auto command = GitCommand::arguments(folder.string(), arguments);
    ProcessRequest request;
    request.executable = kGitExecutable;
    // The first element is dropped because the executable is set separately; the list must
    // therefore never be empty.
    request.arguments.assign(command.begin() + 1, command.end());
    request.environment = GitCommand::environment();
    return request;
}

// The trimmed output of a command that ran and exited with 0; none otherwise.
std::optional<std::string> successfulOutput(const Result<ProcessOutput>& output) {
    if (!output || !output->succeeded()) return std::nullopt;
    const auto& bytes = output->standardOutput;
    // Git's output may hold bytes that are not UTF-8, which this call replaces in a new buffer.
    // The trimmed view points into that buffer, so it is copied into text before the buffer is
    // freed.
    char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(trimmedWhitespace(valid));
    g_free(valid);
    return text;
}

} // namespace

void WorkspaceRevision::read(const std::filesystem::path& folder,
                             std::function<void(std::optional<WorkspaceRevision>)> done) {
    ProcessRunner::run(gitRequest(folder, {"rev-parse", "HEAD"}), [folder, done = std::move(done)](
                                                                      Result<ProcessOutput> head) mutable {
        auto commit = successfulOutput(head);
        if (!commit) return done(std::nullopt);
        ProcessRunner::run(gitRequest(folder, {"symbolic-ref", "--quiet", "--short", "HEAD"}),
                           [commit = std::move(*commit), done = std::move(done)](Result<ProcessOutput> ref) {
                               auto branch = successfulOutput(ref);
                               // With --quiet, symbolic-ref exits with a failure and no message
                               // when HEAD is detached. A commit starting "3f2a9c1e77" then gives
                               // the branch "3f2a9c1e".
                               if (!branch) branch = commit.substr(0, kDetachedBranchLength);
                               done(WorkspaceRevision{std::move(*branch), commit});
                           });
    });
}

} // namespace morvex
