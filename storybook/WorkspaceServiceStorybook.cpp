/*
 * Manages the Storybook server behind a connection, from reuse or launch through readiness to
 * release. A start first tries to adopt a server from the registry, and launches a process when
 * nothing held fits the address, design root and project. The fields describing the held server
 * are filled together after success and cleared together by releaseStorybook(), which the running
 * and reuse checks depend on. A table shared by the whole process maps ports to services, so one
 * tab can find a server that another manages. Waiting for readiness or for a stop is a chain of
 * probes and timers on the main queue, with its state in a shared wait object.
 */
#include "document/CanvasNodeAccessors.h"
#include "platform/Defaults.h"
#include "storybook/DeveloperPath.h"
#include "storybook/ManagedStart.h"
#include "storybook/ProjectPaths.h"
#include "storybook/ServerLog.h"
#include "storybook/StartCommandTrust.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/StorybookAddress.h"
#include "storybook/StorybookDiscovery.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// Which service manages the server on each loopback port, for every tab of
// the process. Main thread only.
std::map<int, std::weak_ptr<WorkspaceService>>& managedOwners() {
    // The pointers are weak so that the table does not keep a closed tab's service alive. An entry
    // can therefore be expired, and readers must lock it first.
    static std::map<int, std::weak_ptr<WorkspaceService>> owners;
    return owners;
}

// Empty when the address does not parse or carries no port; callers then leave the port table
// alone.
std::optional<int> addressPort(std::string_view address) {
    auto parsed = StorybookAddress::parse(address);
    if (!parsed) return std::nullopt;
    return parsed->port;
}

// Must give the same text as startFolder(), since startWithPath() stores that folder and the reuse
// checks compare it with this one.
std::string projectPath(const WorkspaceConnection& connection) {
    return standardizedPath(storybookRootURL(connection)).string();
}

} // namespace

// The state of one readiness wait, shared by the timers and probe callbacks that carry it from
// turn to turn.
struct WorkspaceService::ReadinessWait {
    WorkspaceConnection connection;
    std::chrono::steady_clock::time_point deadline;
    // Reported as it stands when the deadline passes before any probe has failed.
    Error lastError = WorkspaceError::storybookUnavailable();
    WorkspaceCompletion<void> done;
};

struct WorkspaceService::StopWait {
    // A copy, because releaseStorybook() clears the service's own address before polling begins.
    std::string address;
    std::chrono::steady_clock::time_point deadline;
    WorkspaceCompletion<bool> done;
};

bool WorkspaceService::isManagedStorybookRunning() const {
    // A record takes precedence over the process. After an adoption there is a record and no
    // process, so the registry is the one that can answer.
    if (m_serverRecordID) return m_services.registry && m_services.registry->isRunning(*m_serverRecordID);
    return m_storybookProcess && m_storybookProcess->isRunning();
}

// Unlike the running check, this stays true for a launched process that has exited, until it is
// released.
bool WorkspaceService::ownsStorybookServer() const {
    if (m_serverRecordID)
        return m_services.registry && m_services.registry->containsRecord(*m_serverRecordID);
    return m_storybookProcess != nullptr;
}

// Looks up the port, then checks the entry against the service's present state. An expired
// service, a server that has ended or a service now at another port all count as no owner.
std::shared_ptr<WorkspaceService> WorkspaceService::managedOwner(std::string_view address) {
    auto parsed = StorybookAddress::parse(address);
    if (!parsed || !parsed->isLocal() || !parsed->port) return nullptr;
    auto entry = managedOwners().find(*parsed->port);
    if (entry == managedOwners().end()) return nullptr;
    auto service = entry->second.lock();
    if (!service || !service->isManagedStorybookRunning() || !service->m_managedStorybookURL) return nullptr;
    if (addressPort(*service->m_managedStorybookURL) != parsed->port) return nullptr;
    return service;
}

// Takes over a registry server for the connection if there is one. Without a registry, or without
// a matching record, it leaves the service with no adopted server and the caller goes on to launch
// one.
void WorkspaceService::adoptManagedStorybook(const WorkspaceConnection& connection,
                                             const fs::path& designRoot) {
    if (m_serverRecordID) {
        // The design root is not compared here; needsPreviewOverlay() detects that difference for
        // the caller.
        if (m_managedStorybookURL == connection.storybookURL && isManagedStorybookRunning()) return;
        // Clears every field of the old server before the new record is acquired, so the two
        // cannot mix.
        releaseStorybook(false);
    }
    if (!m_services.registry) return;
    auto record = m_services.registry->acquire(connection, designRoot, m_serverUserID);
    if (!record) return;
    m_serverRecordID = record->id;
    m_serverLog = fs::path(record->logPath);
    // The address, log and project come from the record, because they describe the server that is
    // already running and not the request.
    m_managedStorybookURL = record->address;
    m_managedDesignRoot = designRoot;
    m_managedProjectPath = record->projectPath;
    // The latest service to take a port replaces the earlier entry, which is why
    // releaseStorybook() checks the entry before erasing it.
    if (auto port = addressPort(record->address)) managedOwners()[*port] = weak_from_this();
}

// True when the server at this address runs but serves another design root, another project or an
// outdated overlay. A stopped server or one at a different address gives false, so false alone
// does not mean the server can be reused.
bool WorkspaceService::needsPreviewOverlay(const WorkspaceConnection& connection,
                                           const fs::path& designRoot) const {
    if (!isManagedStorybookRunning()) return false;
    if (m_managedStorybookURL != connection.storybookURL) return false;
    if (m_managedDesignRoot != designRoot) return true;
    if (m_managedProjectPath != projectPath(connection)) return true;
    // Without an overlay the server serves the project's own configuration,
    // which is current by definition.
    return m_services.overlay && !m_services.overlay->hasCurrentOverlay(designRoot);
}

// Gives the process id of the held server if it can serve this connection as it is, and nothing if
// a new start is needed.
std::optional<int> WorkspaceService::reusableServerProcess(const WorkspaceConnection& connection,
                                                           const fs::path& designRoot) const {
    if (needsPreviewOverlay(connection, designRoot) || !isManagedStorybookRunning()) return std::nullopt;
    // A different address is the case needsPreviewOverlay() lets through as false, so it has to be
    // caught here.
    if (m_managedStorybookURL != connection.storybookURL || m_managedDesignRoot != designRoot ||
        m_managedProjectPath != projectPath(connection))
        return std::nullopt;
    if (m_serverRecordID) {
        // The registry is present at this point: with a record id, isManagedStorybookRunning() is
        // true only if there is one.
        auto record = m_services.registry->record(*m_serverRecordID);
        // A record that lists no process has no id to return, so it counts as not reusable.
        if (!record || record->processes.empty()) return std::nullopt;
        return record->processes.front().pid;
    }
    // Without a registry the server this service launched is the one to reuse.
    if (m_storybookProcess) return m_storybookProcess->pid();
    return std::nullopt;
}

// Confirming, checking trust and launching all use this path. A change here also changes which
// folder a confirmation applies to.
fs::path WorkspaceService::startFolder(const WorkspaceConnection& connection) {
    return standardizedPath(storybookRootURL(connection));
}

Result<void> WorkspaceService::confirmStartCommand(const WorkspaceConnection& connection) {
    // startWithPath() must read the same store, or a confirmation made here would not be found at
    // the start.
    StartCommandTrust trust(m_services.defaults ? *m_services.defaults : Defaults::shared());
    return trust.confirm(connection.startCommand, startFolder(connection));
}

void WorkspaceService::startStorybook(WorkspaceConnection connection, fs::path designRoot,
                                      WorkspaceCompletion<int> done) {
    // The PATH may take a child process to find out, so the closure owns the connection and design
    // root until it is known.
    developerPath([weak = weak_from_this(), connection = std::move(connection),
                   designRoot = std::move(designRoot),
                   done = std::move(done)](const std::string& path) mutable {
        if (auto self = weak.lock()) self->startWithPath(connection, designRoot, path, std::move(done));
    });
}

// Reuses a fitting server, or else releases the held one, checks the command, prepares overlay and
// log, launches, and registers. The server fields are set last, so a failure on the way leaves no
// half-described server behind.
void WorkspaceService::startWithPath(const WorkspaceConnection& connection, const fs::path& designRoot,
                                     const std::string& path, WorkspaceCompletion<int> done) {
    // Moves the completion away, so it may run once and the caller must return straight after.
    auto failWith = [&](Error error) {
        deliver(std::move(done), Result<int>(std::unexpected(std::move(error))));
    };

    adoptManagedStorybook(connection, designRoot);
    // Reuse launches nothing, so the checks below concern new starts alone.
    if (auto pid = reusableServerProcess(connection, designRoot)) {
        deliver(std::move(done), Result<int>(*pid));
        return;
    }
    // What is still held has ended or does not fit. It goes before the new launch, so a start that
    // fails later leaves no server held.
    if (m_storybookProcess || m_serverRecordID) releaseStorybook(true);

    const auto& command = connection.startCommand;
    if (command.empty()) return failWith(WorkspaceError::missingStartCommand());
    auto storybookFolder = startFolder(connection);
    if (!StorybookDiscovery::configURL(storybookFolder))
        return failWith(WorkspaceError::missingStorybook(storybookFolder.string()));
    StartCommandTrust trust(m_services.defaults ? *m_services.defaults : Defaults::shared());
    // Comes before the executable is looked up and the overlay is written, so an unconfirmed
    // command has no effect beyond this error.
    if (!trust.isTrusted(command, storybookFolder))
        return failWith(WorkspaceError::unconfirmedStartCommand(commandText(command)));

    // The search uses the developer PATH and the start folder, as this application's own PATH may
    // lack the tools a login shell finds.
    auto executable = DeveloperPath::resolveExecutable(command.front(), path, storybookFolder);
    if (!executable)
        return failWith(WorkspaceError::commandFailed(commandText(command),
                                                      "Could not find “" + command.front() +
                                                          "” on PATH. Install it or ensure Homebrew/nvm bins "
                                                          "are available."));

    fs::path configFolder = storybookFolder / ".storybook";
    // The overlay has to be prepared before the launch because its folder goes into the command's
    // arguments.
    if (m_services.overlay) {
        auto prepared = m_services.overlay->preparePreview(connection, designRoot);
        if (!prepared) return failWith(prepared.error());
        configFolder = *prepared;
    }

    auto log = ServerLog::create();
    if (!log) return failWith(log.error());

    ProcessRequest request;
    request.executable = *executable;
    request.arguments = managedStartArguments(command, configFolder, connection.storybookURL);
    request.workingDirectory = storybookFolder;
    // The child gets the same PATH that located its executable, so tools it starts by name are
    // looked up in the same places.
    request.environment["PATH"] = path;
    auto launched = ProcessRunner::launch(std::move(request), *log);
    if (!launched) return failWith(launched.error());
    auto process = std::move(*launched);

    if (m_services.registry) {
        auto record = m_services.registry->registerServer(process->identity(), connection, designRoot, *log,
                                                          m_serverUserID);
        // The fields are still empty here, so releaseStorybook() would not find this process;
        // failUntracked() takes ownership and ends it.
        if (!record)
            return failUntracked(std::move(process), record.error(), connection, *log, std::move(done));
        m_serverRecordID = *record;
    }

    // Read before the move on the next line, which leaves the local pointer null.
    int pid = process->pid();
    m_storybookProcess = std::move(process);
    m_serverLog = *log;
    m_managedStorybookURL = connection.storybookURL;
    m_managedDesignRoot = designRoot;
    m_managedProjectPath = storybookFolder.string();
    if (auto port = addressPort(connection.storybookURL)) managedOwners()[*port] = weak_from_this();
    deliver(std::move(done), Result<int>(pid));
}

// The process moves into a shared pointer because std::function needs a copyable closure, and the
// closure must own it during the pause.
void WorkspaceService::failUntracked(std::unique_ptr<LaunchedProcess> process, Error untracked,
                                     const WorkspaceConnection& connection, const fs::path& log,
                                     WorkspaceCompletion<int> done) {
    // A command that fails at once can end before it is tracked; then what it
    // printed says why, not the tracking.
    auto launched = std::shared_ptr<LaunchedProcess>(std::move(process));
    after(kExitGrace,
          [weak = weak_from_this(), launched, untracked = std::move(untracked),
           command = commandText(connection.startCommand), log, done = std::move(done)]() mutable {
              auto self = weak.lock();
              if (!self) return;
              // Still running after 150 ms, so the tracking error is the real cause. Without the
              // termination the server would go on with nobody managing it.
              if (launched->isRunning()) {
                  launched->terminate();
                  return self->deliver(std::move(done), Result<int>(std::unexpected(std::move(untracked))));
              }
              self->deliver(std::move(done), Result<int>(std::unexpected(WorkspaceError::commandFailed(
                                                 command, ServerLog::recentOutput(log)))));
          });
}

// A negative timeout counts as zero, and zero fails at the first check without a probe. With 3
// seconds and probes that fail at once, checks run at about 0, 1 and 2 seconds, and the one at 3
// gives up.
void WorkspaceService::waitUntilReady(WorkspaceConnection connection, double timeoutSeconds,
                                      WorkspaceCompletion<void> done) {
    auto wait = std::make_shared<ReadinessWait>();
    wait->connection = std::move(connection);
    auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    wait->deadline = m_services.queue.now() + timeout;
    wait->done = std::move(done);
    // The first check runs on a later turn, like every completion.
    m_services.queue.post([weak = weak_from_this(), wait] {
        if (auto self = weak.lock()) self->pollReadiness(wait);
    });
}

void WorkspaceService::pollReadiness(std::shared_ptr<ReadinessWait> wait) {
    // The deadline is tested between probes, so a probe already under way may finish late, and its
    // success still counts.
    if (!(m_services.queue.now() < wait->deadline)) return wait->done(std::unexpected(wait->lastError));

    // Ends the wait early when the process launched for this address has exited. An adopted server
    // has no process here, so for it the probe and the deadline decide.
    if (m_storybookProcess && m_managedStorybookURL == wait->connection.storybookURL &&
        !m_storybookProcess->isRunning()) {
        // A moment for the last lines to reach the log.
        after(kExitGrace, [weak = weak_from_this(), wait] {
            auto self = weak.lock();
            if (!self) return;
            wait->done(std::unexpected(WorkspaceError::commandFailed(
                commandText(wait->connection.startCommand), self->recentLogOutput())));
        });
        return;
    }
    // With no probe, readiness cannot be established, so the wait fails at once and does not run
    // to its deadline.
    if (!m_services.indexProbe) return wait->done(std::unexpected(wait->lastError));
    m_services.indexProbe->fetchIndex(wait->connection.storybookURL,
                                      [weak = weak_from_this(), wait](Result<void> answer) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          if (answer) return wait->done({});
                                          // Kept so that a timeout reports why the last probe
                                          // failed.
                                          wait->lastError = answer.error();
                                          // The pause starts after the answer, so the probes of
                                          // one wait do not overlap.
                                          self->after(kReadinessPoll, [weak, wait] {
                                              if (auto self = weak.lock()) self->pollReadiness(wait);
                                          });
                                      });
}

void WorkspaceService::stopStorybookAndWait(WorkspaceCompletion<bool> done) {
    // Address and running state must be read first, as releasing clears both.
    auto address = m_managedStorybookURL;
    bool wasRunning = isManagedStorybookRunning();
    releaseStorybook(true);
    // The release has already happened in each of these cases; false just means there is no stop
    // to wait for.
    if (!wasRunning || !address || !m_services.indexProbe) {
        deliver(std::move(done), Result<bool>(false));
        return;
    }
    auto wait = std::make_shared<StopWait>(
        StopWait{*address, m_services.queue.now() + kStopTimeout, std::move(done)});
    m_services.queue.post([weak = weak_from_this(), wait] {
        if (auto self = weak.lock()) self->pollStop(wait);
    });
}

// Relies on stopStorybookAndWait() having checked that a probe exists.
void WorkspaceService::pollStop(std::shared_ptr<StopWait> wait) {
    m_services.indexProbe->fetchIndex(wait->address, [weak = weak_from_this(), wait](Result<void> answer) {
        auto self = weak.lock();
        if (!self) return;
        // Any failed fetch counts as stopped, whatever its error.
        if (!answer) return wait->done(true);
        self->after(kStopPoll, [weak, wait] {
            auto self = weak.lock();
            if (!self) return;
            // Tested after the pause, so at least one probe is made. With instant answers, 250 ms
            // pauses and a 10 second limit allow about 40 probes.
            if (self->m_services.queue.now() < wait->deadline) return self->pollStop(wait);
            wait->done(std::unexpected(WorkspaceError::commandFailed(
                "Stop managed Storybook",
                "The server at " + wait->address +
                    " is still responding. Ask its owner to stop it before restarting; "
                    "Morvex does not kill unrelated processes.")));
        });
    });
}

// With a record, the registry is told that this user lets go, and the process is not terminated
// here. A second call finds nothing held and changes nothing.
void WorkspaceService::releaseStorybook(bool explicitly) {
    if (m_serverRecordID && m_services.registry)
        m_services.registry->release(*m_serverRecordID, m_serverUserID, explicitly);
    else if (m_storybookProcess)
        // Everything the start command started goes with it: a package
        // manager does not pass the request on to the server it runs.
        m_storybookProcess->terminate();

    if (m_managedStorybookURL) {
        if (auto port = addressPort(*m_managedStorybookURL)) {
            auto entry = managedOwners().find(*port);
            // Another service may have taken the port since, and its entry must stay. An expired
            // entry locks to null and is left as well; managedOwner() reads it as no owner.
            if (entry != managedOwners().end() && entry->second.lock().get() == this)
                managedOwners().erase(entry);
        }
    }
    // Cleared after the table entry, because finding that entry needs the address.
    m_storybookProcess.reset();
    m_serverRecordID.reset();
    m_serverLog.reset();
    m_managedStorybookURL.reset();
    m_managedDesignRoot.reset();
    m_managedProjectPath.reset();
}

std::string WorkspaceService::recentLogOutput() const {
    // The log path is empty when no server is held, for instance after a release.
    return ServerLog::recentOutput(m_serverLog);
}

std::set<std::string> WorkspaceService::pausedStorybookAddresses() const {
    return m_services.registry ? m_services.registry->paused() : std::set<std::string>{};
}

void WorkspaceService::resumeStorybookAddress(const std::string& address) {
    if (m_services.registry) m_services.registry->resume(address);
}

void WorkspaceService::storyIndex(std::string address, WorkspaceCompletion<std::string> done) {
    if (!m_indexFetcher) m_indexFetcher = std::make_unique<StoryIndexFetcher>(m_services.queue);
    // The answer goes through deliver(), so the completion gets its own later turn whichever turn
    // the fetcher answers in.
    m_indexFetcher->storyIndex(
        address, [weak = weak_from_this(), done = std::move(done)](Result<std::string> index) mutable {
            if (auto self = weak.lock()) self->deliver(std::move(done), std::move(index));
        });
}

void WorkspaceService::servedStoryIndex(std::string address, std::optional<std::string> knownDigest,
                                        WorkspaceCompletion<StoryIndexFetcher::ServedIndex> done) {
    if (!m_indexFetcher) m_indexFetcher = std::make_unique<StoryIndexFetcher>(m_services.queue);
    m_indexFetcher->servedIndex(address, std::move(knownDigest),
                                [weak = weak_from_this(), done = std::move(done)](
                                    Result<StoryIndexFetcher::ServedIndex> index) mutable {
                                    if (auto self = weak.lock())
                                        self->deliver(std::move(done), std::move(index));
                                });
}

void WorkspaceService::registeredDesignPageIndex(WorkspaceConnection connection,
                                                 std::filesystem::path designRoot, double timeoutSeconds,
                                                 WorkspaceCompletion<std::string> done) {
    if (!m_indexFetcher) m_indexFetcher = std::make_unique<StoryIndexFetcher>(m_services.queue);
    // The fetcher receives the time limit unchanged and does the waiting; no readiness wait of
    // this service is involved.
    m_indexFetcher->registeredDesignPageIndex(
        connection, std::move(designRoot), timeoutSeconds,
        [weak = weak_from_this(), done = std::move(done)](Result<std::string> index) mutable {
            if (auto self = weak.lock()) self->deliver(std::move(done), std::move(index));
        });
}

Result<std::string> WorkspaceService::availableLocalAddress(std::string_view address) {
    auto parsed = StorybookAddress::parse(address);
    if (!parsed || !parsed->isLocal()) return std::unexpected(WorkspaceError::storybookUnavailable());
    // An address without a port is treated as 6006, so the search begins at 6007.
    int base = parsed->port.value_or(6006);
    // 65535 is the highest port there is, so nothing could follow it.
    if (base > 65534) return std::unexpected(WorkspaceError::storybookUnavailable());
    // Tries up to 100 ports without passing 65535. From 6006 it covers 6007 to 6106; from 65500
    // the cap gives 65435 + 100, so it covers 65501 to 65535.
    int last = std::min(base, 65435) + 100;
    for (int port = base + 1; port <= last; ++port) {
        // A managed server that is still starting may not listen yet, so its port would look free
        // to the next check.
        if (managedOwner("http://127.0.0.1:" + std::to_string(port))) continue;
        if (!isLoopbackPortFree(port)) continue;
        // If the address cannot be rewritten for this port, the search moves on to the next one.
        if (auto result = StorybookAddress::withHostAndPort(address, "127.0.0.1", port)) return *result;
    }
    return std::unexpected(WorkspaceError::storybookUnavailable());
}

} // namespace morvex
