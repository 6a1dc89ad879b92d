/*
 * Turns a chosen folder into a stored connection and answers questions about its repository by
 * chaining Git child processes. Each step runs in the callback of the one before and holds the
 * service weakly, so a chain ends silently once the service is gone. Reconnecting picks a folder
 * and then goes through the same connecting path, which keeps one set of checks for both. Failures
 * found before any process has started go through deliver(), while the callbacks call the
 * completion directly because they already run on a later turn.
 */
#include "document/CanvasNodeAccessors.h"
#include "storybook/GitCommand.h"
#include "storybook/ProjectPaths.h"
#include "storybook/StorybookDiscovery.h"
#include "storybook/TextTrim.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <set>

namespace morvex {

namespace fs = std::filesystem;

// Checks the folder, asks Git for the top level, checks the Storybook folder against it, then asks
// for the remote. The connection is built from Git's answer, so the chosen folder may lie below
// the repository root.
void WorkspaceService::connect(std::string rootPath, std::string storybookPath, std::string storybookURL,
                               std::vector<std::string> startCommand,
                               WorkspaceCompletion<WorkspaceConnection> done) {
    auto root = standardizedPath(rootPath);
    if (!isExistingFolder(root)) {
        deliver(std::move(done),
                Result<WorkspaceConnection>(std::unexpected(WorkspaceError::invalidRoot(root.string()))));
        return;
    }
    runGit(GitCommand::arguments(root.string(), {"rev-parse", "--show-toplevel"}),
           [weak = weak_from_this(), root, storybookPath = std::move(storybookPath),
            storybookURL = std::move(storybookURL), startCommand = std::move(startCommand),
            done = std::move(done)](Result<std::string> topLevel) mutable {
               auto self = weak.lock();
               if (!self) return;
               if (!topLevel) return done(std::unexpected(topLevel.error()));
               // Git ends the printed path with a line break, which would otherwise become part of
               // the folder name.
               auto repository = standardizedPath(std::string(trimmedWhitespace(*topLevel)));
               auto storybook = standardizedPath(root / storybookPath);

               // Git names the top level with every link resolved; the chosen
               // folder may have been reached through a link, so both sides
               // are compared resolved.
               auto realRepository = resolvedPath(repository);
               auto realStorybook = resolvedPath(storybook);
               // Comparing the unresolved paths could reject a folder reached through a link, or
               // accept a link that leads out of the repository.
               if (!isSameOrInside(realStorybook, realRepository))
                   return done(std::unexpected(WorkspaceError::storybookOutsideRepository()));
               if (!StorybookDiscovery::configURL(storybook))
                   return done(std::unexpected(WorkspaceError::missingStorybook(storybook.string())));

               WorkspaceConnection connection;
               // With root /work/shop/packages/ui, storybookPath "." and top level /work/shop, the
               // name is "shop" and the relative path "packages/ui".
               connection.repositoryName = repository.filename().string();
               connection.repositoryRoot = repository.string();
               connection.storybookRelativePath = relativeInside(realStorybook, realRepository);
               // The command may still be empty after discovery. Connecting succeeds all the same,
               // and startWithPath() later answers missingStartCommand.
               connection.startCommand =
                   !startCommand.empty()
                       ? std::move(startCommand)
                       : StorybookDiscovery::startCommand(storybook).value_or(std::vector<std::string>{});
               connection.storybookURL = !storybookURL.empty() ? std::move(storybookURL)
                                                               : StorybookDiscovery::storybookURL(storybook);

               self->runGit(GitCommand::arguments(repository.string(), {"remote", "get-url", "origin"}),
                            [weak, connection = std::move(connection),
                             done = std::move(done)](Result<std::string> remote) mutable {
                                // Nothing of the service is used here; the lock just keeps the
                                // completion from running after the service has gone.
                                if (!weak.lock()) return;
                                // A repository without "origin" simply has no remote.
                                if (remote) {
                                    auto text = trimmedWhitespace(*remote);
                                    if (!text.empty()) connection.repositoryRemote = std::string(text);
                                }
                                done(std::move(connection));
                            });
           });
}

// Finds the Storybook folder below the new selection, then hands it to connect(). For a stored
// path "packages/ui" and a selection /new/shop, it tries /new/shop/packages/ui, then /new/shop,
// then the child folders that discovery lists. The first one hosting a Storybook decides, and an
// error from connect() is final.
void WorkspaceService::reconnect(WorkspaceConnection existing, std::string selectedPath,
                                 WorkspaceCompletion<WorkspaceConnection> done) {
    auto selected = standardizedPath(selectedPath);
    if (!isExistingFolder(selected)) {
        deliver(std::move(done),
                Result<WorkspaceConnection>(std::unexpected(WorkspaceError::invalidRoot(selected.string()))));
        return;
    }
    std::vector<fs::path> candidates;
    // A stored "." means the selection itself, which is added next anyway.
    if (existing.storybookRelativePath != ".")
        candidates.push_back(standardizedPath(selected / existing.storybookRelativePath));
    candidates.push_back(selected);
    for (const auto& child : StorybookDiscovery::childStorybookRoots(selected))
        candidates.push_back(standardizedPath(child));

    std::set<fs::path> seen;
    for (const auto& candidate : candidates) {
        // Discovery can list the stored subfolder again; a path already tried is not checked
        // twice.
        if (!seen.insert(candidate).second) continue;
        if (!StorybookDiscovery::hostsStorybook(candidate)) continue;
        // Stored values win over discovered ones, so a command or address the user entered
        // survives the move to another folder.
        auto command = !existing.startCommand.empty()
                           ? existing.startCommand
                           : StorybookDiscovery::startCommand(candidate).value_or(std::vector<std::string>{});
        auto address = !existing.storybookURL.empty() ? existing.storybookURL
                                                      : StorybookDiscovery::storybookURL(candidate);
        // The candidate is already the Storybook folder, hence "."; connect() works out the path
        // relative to the repository again. The loop has to end here because done has been moved
        // away.
        connect(candidate.string(), ".", std::move(address), std::move(command), std::move(done));
        return;
    }
    deliver(std::move(done), Result<WorkspaceConnection>(
                                 std::unexpected(WorkspaceError::missingStorybook(selected.string()))));
}

// The repository is checked first: when it is missing, the Storybook folder below it is missing
// too, and the project folder is the more useful one to report.
std::optional<WorkspacePathIssue> WorkspaceService::pathIssue(const WorkspaceConnection& connection) {
    if (!isExistingFolder(connection.repositoryRoot)) return WorkspacePathIssue::projectFolder;
    if (!StorybookDiscovery::hostsStorybook(storybookRootURL(connection)))
        return WorkspacePathIssue::storybookFolder;
    return std::nullopt;
}

void WorkspaceService::status(WorkspaceConnection connection, WorkspaceCompletion<WorkspaceStatus> done) {
    // A separate copy is needed because the connection is moved into the callback within the same
    // call that builds the arguments.
    auto repository = connection.repositoryRoot;
    runGit(GitCommand::arguments(repository, {"branch", "--show-current"}),
           [weak = weak_from_this(), repository, connection = std::move(connection),
            done = std::move(done)](Result<std::string> branch) mutable {
               auto self = weak.lock();
               if (!self) return;
               // A failed branch query ends the chain without asking for the status. On a detached
               // HEAD Git succeeds and prints nothing, so an empty branch text is a valid input
               // further on.
               if (!branch) return done(std::unexpected(branch.error()));
               self->runGitReadingTree(
                   repository, GitCommand::arguments(repository, {"status", "--porcelain=v1"}),
                   [weak, branch = std::move(*branch), connection = std::move(connection),
                    done = std::move(done)](Result<std::string> porcelain) mutable {
                       auto self = weak.lock();
                       if (!self) return;
                       if (!porcelain) return done(std::unexpected(porcelain.error()));
                       // Whether the server runs is read after both Git commands have answered, so
                       // it is as fresh as the status itself.
                       done(WorkspaceStatus::fromGitOutput(std::move(connection), branch, *porcelain,
                                                           self->isManagedStorybookRunning()));
                   });
           });
}

// No path follows the closing "--", so the diff covers the whole working tree. --no-ext-diff keeps
// configured external diff programs from running, as --no-textconv does for conversions.
void WorkspaceService::diff(WorkspaceConnection connection, WorkspaceCompletion<std::string> done) {
    // A text conversion is a program the repository names; agents read the
    // diff as Git stores the content.
    runGitReadingTree(
        connection.repositoryRoot,
        GitCommand::arguments(connection.repositoryRoot, {"diff", "--no-ext-diff", "--no-textconv", "--"}),
        std::move(done));
}

} // namespace morvex
