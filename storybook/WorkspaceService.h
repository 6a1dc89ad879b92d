#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/ProcessRunner.h"
#include "platform/Uuid.h"
#include "storybook/PreviewOverlay.h"
#include "storybook/PreviewServerRegistry.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/StoryIndexProbe.h"
#include "storybook/WorkspaceStatus.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

class Defaults;

template <typename T> using WorkspaceCompletion = std::function<void(Result<T>)>;

// A tab's link to a local Git project that hosts a Storybook: connecting a
// folder, reading the repository's branch, status and diff, and the managed
// Storybook server (start, adopt, wait, stop, release).
//
// Main thread only. Nothing here blocks the main loop: Git, the login shell
// and the server run as child processes whose results come back on the main
// loop. Every completion runs on a later turn, never inside the call, and not
// at all once the service is gone.
class WorkspaceService : public std::enable_shared_from_this<WorkspaceService> {
  public:
    struct Services {
        MainQueue& queue;
        // Tells whether a server answers; needed by waitUntilReady() and
        // stopStorybookAndWait().
        std::shared_ptr<StoryIndexProbe> indexProbe = nullptr;
        // Without one, a managed server runs on the project's own
        // configuration folder, without design pages.
        std::shared_ptr<PreviewOverlay> overlay = nullptr;
        // Without one, this service owns the server it starts and shares it with no other.
        std::shared_ptr<PreviewServerRegistry> registry = nullptr;
        // Where confirmed start commands are kept; Defaults::shared() when none.
        Defaults* defaults = nullptr;
    };

    static std::shared_ptr<WorkspaceService> create(Services services);
    ~WorkspaceService();
    WorkspaceService(const WorkspaceService&) = delete;
    WorkspaceService& operator=(const WorkspaceService&) = delete;

    // ---- Project connection and Git ----

    // Checks a project folder and makes the connection a document stores.
    // `storybookPath` is relative to `rootPath`; an empty start command or
    // address is discovered in the Storybook folder.
    void connect(std::string rootPath, std::string storybookPath, std::string storybookURL,
                 std::vector<std::string> startCommand, WorkspaceCompletion<WorkspaceConnection> done);
    // Rebuilds a stored connection for a folder the user chose again.
    void reconnect(WorkspaceConnection existing, std::string selectedPath,
                   WorkspaceCompletion<WorkspaceConnection> done);
    // Which folder of the connection is missing, if any. Reads only the file system.
    static std::optional<WorkspacePathIssue> pathIssue(const WorkspaceConnection& connection);
    void status(WorkspaceConnection connection, WorkspaceCompletion<WorkspaceStatus> done);
    // The unstaged changes as Git prints them, untrimmed.
    void diff(WorkspaceConnection connection, WorkspaceCompletion<std::string> done);

    // Runs a developer tool found on the developer PATH (else through
    // /usr/bin/env) and returns its standard output. A failing tool gives
    // WorkspaceError::commandFailed with both outputs.
    void run(std::vector<std::string> arguments, WorkspaceCompletion<std::string> done);

    // The PATH every child of this service gets, computed once.
    void developerPath(std::function<void(const std::string&)> then);

    // ---- Managed Storybook server ----

    bool isManagedStorybookRunning() const;
    bool ownsStorybookServer() const;
    void adoptManagedStorybook(const WorkspaceConnection& connection,
                               const std::filesystem::path& designRoot);
    bool needsPreviewOverlay(const WorkspaceConnection& connection,
                             const std::filesystem::path& designRoot) const;
    // The folder the connection's start command runs in.
    static std::filesystem::path startFolder(const WorkspaceConnection& connection);
    // Records that the person allowed the connection's start command to run
    // in its start folder on this computer (see StartCommandTrust).
    Result<void> confirmStartCommand(const WorkspaceConnection& connection);
    // Starts (or reuses) the connection's server and returns the serving
    // process's id; does not wait for the server to answer. A command the
    // person has not confirmed here fails with unconfirmedStartCommand.
    void startStorybook(WorkspaceConnection connection, std::filesystem::path designRoot,
                        WorkspaceCompletion<int> done);
    // Succeeds once the connection's address serves its story index.
    void waitUntilReady(WorkspaceConnection connection, double timeoutSeconds,
                        WorkspaceCompletion<void> done);
    // True when a managed server ran and no longer answers; false when there
    // was nothing to stop.
    void stopStorybookAndWait(WorkspaceCompletion<bool> done);
    void releaseStorybook(bool explicitly);
    // The last lines of the managed server's log.
    std::string recentLogOutput() const;
    // Addresses whose server the user stopped by hand; none without a registry.
    std::set<std::string> pausedStorybookAddresses() const;
    // Lets the address's server be started again; nothing without a registry.
    void resumeStorybookAddress(const std::string& address);

    // The story index served at `address`, as the bytes arrived. Fails with
    // the fetch's WorkspaceErrors, or the transport error when nothing answers.
    void storyIndex(std::string address, WorkspaceCompletion<std::string> done);
    // The same, read into a catalog off the main loop unless the bytes are
    // those `knownDigest` names (StoryIndexFetcher::servedIndex).
    void servedStoryIndex(std::string address, std::optional<std::string> knownDigest,
                          WorkspaceCompletion<StoryIndexFetcher::ServedIndex> done);
    // The connection's story index once it serves the design pages' harness
    // story from `designRoot`; fails with designPageNotIndexed after the limit.
    void registeredDesignPageIndex(WorkspaceConnection connection, std::filesystem::path designRoot,
                                   double timeoutSeconds, WorkspaceCompletion<std::string> done);

    // The service managing a running server at a loopback address, if any.
    static std::shared_ptr<WorkspaceService> managedOwner(std::string_view address);
    // The address of the first free loopback port after the address's port.
    static Result<std::string> availableLocalAddress(std::string_view address);

    const Uuid& serverUserID() const { return m_serverUserID; }
    // The process this service launched, while it holds one.
    const LaunchedProcess* storybookProcess() const { return m_storybookProcess.get(); }
    const std::optional<std::filesystem::path>& serverLog() const { return m_serverLog; }
    const std::optional<std::string>& managedStorybookURL() const { return m_managedStorybookURL; }

    // Minimum wait between readiness checks, and related pauses.
    static constexpr std::chrono::milliseconds kReadinessPoll{1000};
    static constexpr std::chrono::milliseconds kExitGrace{150};
    static constexpr std::chrono::milliseconds kStopPoll{250};
    static constexpr std::chrono::milliseconds kStopTimeout{10'000};

  private:
    explicit WorkspaceService(Services services);

    template <typename T> void deliver(WorkspaceCompletion<T> done, Result<T> result);
    void runGit(std::vector<std::string> arguments, WorkspaceCompletion<std::string> done);
    void runGitReadingTree(const std::string& repository, std::vector<std::string> arguments,
                           WorkspaceCompletion<std::string> done);
    void runWithEnvironment(std::vector<std::string> arguments,
                            std::map<std::string, std::string> environment,
                            WorkspaceCompletion<std::string> done);
    void startWithPath(const WorkspaceConnection& connection, const std::filesystem::path& designRoot,
                       const std::string& path, WorkspaceCompletion<int> done);
    std::optional<int> reusableServerProcess(const WorkspaceConnection& connection,
                                             const std::filesystem::path& designRoot) const;

    struct ReadinessWait;
    void pollReadiness(std::shared_ptr<ReadinessWait> wait);
    struct StopWait;
    void pollStop(std::shared_ptr<StopWait> wait);
    void after(std::chrono::milliseconds delay, std::function<void()> work);
    // Ends a start whose server could not be tracked.
    void failUntracked(std::unique_ptr<LaunchedProcess> process, Error untracked,
                       const WorkspaceConnection& connection, const std::filesystem::path& log,
                       WorkspaceCompletion<int> done);

    Services m_services;
    std::unique_ptr<LaunchedProcess> m_storybookProcess;
    Uuid m_serverUserID = Uuid::random();
    std::optional<Uuid> m_serverRecordID;
    std::optional<std::filesystem::path> m_serverLog;
    std::optional<std::string> m_managedStorybookURL;
    std::optional<std::filesystem::path> m_managedDesignRoot;
    std::optional<std::string> m_managedProjectPath;
    std::optional<std::string> m_developerPath;
    std::vector<std::function<void(const std::string&)>> m_developerPathWaiters;
    // The pauses of readiness and stop waits; they end with the service.
    std::map<std::uint64_t, Timer> m_timers;
    std::uint64_t m_nextTimer = 0;
    // Made on first use; its fetches end with the service.
    std::unique_ptr<StoryIndexFetcher> m_indexFetcher;
};

} // namespace morvex
