/*
 * Connects the document to a project folder and its Storybook, or disconnects it. Connecting first
 * searches for the Storybook folder if the request names none, then asks the workspace service to
 * connect, a second time at another address if another canvas serves at the first, and finally
 * stores the result in the model. These steps cross threads and callbacks, so the document ID
 * taken at the start travels along and is compared before the model changes. A callback that finds
 * the store gone returns without calling done.
 */
#include "platform/Defaults.h"
#include "store/AppStore.h"
#include "storybook/ProjectPaths.h"
#include "storybook/StartCommandTrust.h"
#include "storybook/StorybookDiscovery.h"
#include "storybook/WorkspaceService.h"

#include <thread>

namespace morvex {

namespace {

using ProjectConnectionDone = std::function<void(Result<AppStore::ProjectConnectionOutcome>)>;

// A host folder as its path below the searched folder reads, "" for the folder itself.
std::string hostPathBelow(const std::filesystem::path& host, const std::filesystem::path& root) {
    auto relative = relativeInside(host, root);
    // The empty string matches what connectRelocatingIfTaken uses when a request has no path, so
    // both stand for the searched folder. A host at /repo/apps/web below /repo gives "apps/web".
    return relative == "." ? std::string() : relative;
}

} // namespace

std::vector<AppStore::StorybookCandidate> AppStore::storybookCandidates(const std::filesystem::path& root) {
    // The same standardized folder serves the search and the relative paths, so both start from
    // one spelling of the root.
    auto folder = standardizedPath(root);
    std::vector<StorybookCandidate> found;
    for (const auto& host : StorybookDiscovery::candidates(folder))
        found.push_back(
            {.storybookPath = hostPathBelow(host, folder),
             .storybookURL = StorybookDiscovery::storybookURL(host),
             .startCommand = StorybookDiscovery::startCommand(host).value_or(std::vector<std::string>{})});
    return found;
}

bool AppStore::isStartCommandConfirmed(const WorkspaceConnection& connection) {
    // storybookCandidates leaves the command empty when none was found, and an empty command never
    // counts as confirmed.
    if (connection.startCommand.empty()) return false;
    StartCommandTrust trust(Defaults::shared());
    return trust.isTrusted(connection.startCommand, WorkspaceService::startFolder(connection));
}

void AppStore::connectProject(ProjectConnectionRequest request, ProjectConnectionDone done) {
    // Only an absent path starts the search. An empty string is a given path and means the root
    // folder itself.
    if (request.storybookPath)
        return connectRelocatingIfTaken(std::move(request), m_model.documentID(), std::move(done));
    connectDiscoveredProject(std::move(request), m_model.documentID(), std::move(done));
}

// The detached thread holds m_queue by reference, so the queue must outlive the thread even if the
// store does not.
void AppStore::connectDiscoveredProject(ProjectConnectionRequest request, Uuid documentID,
                                        ProjectConnectionDone done) {
    // A repository can be large: its folders are walked away from the main
    // loop, and the answer comes back on it.
    std::thread([weak = weak_from_this(), &queue = m_queue, request = std::move(request), documentID,
                 done = std::move(done)]() mutable {
        // Runs on the worker thread and touches no store state; the store is locked only inside
        // the posted callback.
        auto candidates = storybookCandidates(request.root);
        queue.post([weak, request = std::move(request), documentID, done = std::move(done),
                    candidates = std::move(candidates)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // None or several: the agent chooses, nothing is connected.
            if (candidates.size() != 1)
                return done(ProjectConnectionOutcome{.candidates = std::move(candidates)});
            // From here on the request is handled as if the caller had named the path.
            request.storybookPath = candidates.front().storybookPath;
            self->connectRelocatingIfTaken(std::move(request), documentID, std::move(done));
        });
    }).detach();
}

void AppStore::connectRelocatingIfTaken(ProjectConnectionRequest request, Uuid documentID,
                                        ProjectConnectionDone done) {
    // Copied out of the request because the callback may have to connect a second time with the
    // same values.
    auto root = request.root.string();
    auto storybookPath = request.storybookPath.value_or("");
    m_workspaceService->connect(
        root, storybookPath, request.storybookURL, request.startCommand,
        [weak = weak_from_this(), root, storybookPath, startCommand = request.startCommand, documentID,
         done = std::move(done)](Result<WorkspaceConnection> connection) mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!connection) return done(std::unexpected(connection.error()));
            // Another canvas's managed Storybook serves at that address: this
            // canvas would show that canvas's project, so it gets a port of its own.
            auto owner = WorkspaceService::managedOwner(connection->storybookURL);
            // No owner means that no managed Storybook holds the address, and this canvas's own
            // service may keep the one it has. Only a different owner leads to a move: if port
            // 6006 is taken and 6007 is offered, the second connect uses 6007 and the outcome
            // names the 6006 address in relocatedFrom.
            if (!owner || owner == self->m_workspaceService)
                return self->storeProjectConnection(std::move(*connection), std::nullopt, documentID, done);
            auto address = WorkspaceService::availableLocalAddress(connection->storybookURL);
            if (!address) return done(std::unexpected(address.error()));
            self->m_workspaceService->connect(root, storybookPath, *address, std::move(startCommand),
                                              [weak, taken = connection->storybookURL, documentID,
                                               done = std::move(done)](Result<WorkspaceConnection> moved) {
                                                  auto self = weak.lock();
                                                  if (!self) return;
                                                  if (!moved) return done(std::unexpected(moved.error()));
                                                  self->storeProjectConnection(std::move(*moved), taken,
                                                                               documentID, done);
                                              });
        });
}

void AppStore::storeProjectConnection(WorkspaceConnection connection,
                                      std::optional<std::string> relocatedFrom, const Uuid& documentID,
                                      const ProjectConnectionDone& done) {
    // The tab may hold another document by now; this one's project is not its.
    if (m_model.documentID() != documentID)
        return done(fail("The canvas changed before its project was connected.", "documentChanged"));
    {
        // The batch takes the address change and the new connection together. Its scope closes
        // before the design pages are rewritten and Storybook is started.
        ChangeBatch batch(m_model);
        // The same host at a new address: the items it serves follow it.
        if (const auto& existing = m_model.workspace();
            existing && existing->repositoryRoot == connection.repositoryRoot &&
            existing->storybookRelativePath == connection.storybookRelativePath &&
            existing->storybookURL != connection.storybookURL) {
            // Copied because existing refers into the model, which the next call is about to
            // change.
            auto previousAddress = existing->storybookURL;
            m_model.changeStorybookAddress(previousAddress, connection.storybookURL);
        }
        // Passed without a move, since the outcome handed to done below still needs the
        // connection.
        m_model.connectWorkspace(connection);
    }
    rematerializeDesignPages();
    ensureStorybookReady();
    // Success means that the connection is stored; done does not wait for Storybook to be ready.
    done(ProjectConnectionOutcome{.connection = std::move(connection),
                                  .relocatedFrom = std::move(relocatedFrom)});
}

// Stops Storybook first and clears the connection only afterwards, so a failed stop leaves the
// document connected.
void AppStore::disconnectProject(std::function<void(Result<void>)> done) {
    m_workspaceService->stopStorybookAndWait([weak = weak_from_this(), documentID = m_model.documentID(),
                                              connection = m_model.workspace(),
                                              done = std::move(done)](Result<bool> stopped) mutable {
        auto self = weak.lock();
        if (!self) return;
        if (!stopped) return done(std::unexpected(stopped.error()));
        // While the stop was pending, the tab may have loaded another document or been connected
        // anew. Either difference ends the call with an error, so that a connection the caller did
        // not mean is not removed.
        if (self->m_model.documentID() != documentID || self->m_model.workspace() != connection)
            return done(
                fail("The canvas connection changed during disconnect; retry on the intended document.",
                     "documentChanged"));
        self->m_model.connectWorkspace(std::nullopt);
        // Unlike connecting, success is reported only from this callback, after the preview state
        // has been brought up to date without the project.
        self->ensureStorybookReadyAndWait(false, true, [done = std::move(done)] { done({}); });
    });
}

} // namespace morvex
