#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"
#include "preview/ProcessSnapshot.h"
#include "storybook/PreviewServerRegistry.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

// The one registry of the Storybook servers Morvex started for its documents.
//
// Each server is kept in a ledger file, so a server started by an earlier run
// is still known after a restart. The registry counts which tabs use each
// server, stops a server only by signalling the processes it recorded for it
// (each matched by pid and start time, never by pid alone, descendants before
// the launcher) and remembers the addresses the user stopped by hand, so they
// are not started again on their own. A refresh follows every server's
// process tree, drops servers whose processes are all gone and lists the
// Storybook servers that listen on the machine without being Morvex's own.
//
// Main thread only. The machine's process list is read on a worker thread,
// one read after another, and applied here in the order asked; a refresh
// asked while another waits its turn joins that one. `ownershipRevision`
// drops a background result whenever ownership changed while it was taken.
// Registering, stopping and `isRunning` read on the main thread only single
// processes they know by identity.
//
class PreviewServers final : public PreviewServerRegistry,
                             public std::enable_shared_from_this<PreviewServers> {
  public:
    // One server Morvex started, as the ledger stores it.
    struct Record {
        Uuid id;
        // The repository name of the document's project connection.
        std::string project;
        // Standardized path of the served Storybook folder.
        std::string projectPath;
        // Standardized path of the design-page root the server was started with.
        std::string designPath;
        // The connection's Storybook address when the server was registered.
        std::string address;
        std::string logPath;
        // The launcher (first while it lives) and its descendants alive at the last refresh.
        std::vector<PreviewProcessIdentity> processes;
        // Outlives the release of its last user, the application quitting included.
        bool keepRunning = false;

        friend bool operator==(const Record&, const Record&) = default;
    };

    // The content of the ledger file.
    struct Ledger {
        std::vector<Record> records;
        std::set<std::string> paused;
    };

    static constexpr std::string_view kFileName = "PreviewServers.json";
    static constexpr std::string_view kInspectionError = "Could not inspect preview processes.";

    // The process-wide registry over /proc, its ledger in Application Support.
    // Made on first use, which must be on the main thread.
    static PreviewServers& shared();
    // A registry over `file`, loaded at once; an unreadable ledger is left
    // alone and the registry starts empty. `queue` must outlive it.
    static std::shared_ptr<PreviewServers> create(std::filesystem::path file, MainQueue& queue,
                                                  std::shared_ptr<ProcessSnapshot> snapshot);
    ~PreviewServers() override;
    PreviewServers(const PreviewServers&) = delete;
    PreviewServers& operator=(const PreviewServers&) = delete;

    // ---- What tabs ask of the registry

    std::optional<PreviewServerRecord> acquire(const WorkspaceConnection& workspace,
                                               const std::filesystem::path& designRoot,
                                               const Uuid& user) override;
    // Records the launcher at once; its descendants are adopted when the
    // background refresh this starts arrives. Fails with
    // WorkspaceError::commandFailed when the launcher is no longer running,
    // or with the write error when the ledger cannot be written; either way
    // nothing is recorded.
    Result<Uuid> registerServer(const ProcessIdentity& process, const WorkspaceConnection& workspace,
                                const std::filesystem::path& designRoot, const std::filesystem::path& log,
                                const Uuid& user) override;
    void release(const Uuid& record, const Uuid& user, bool explicitly) override;
    bool isRunning(const Uuid& record) const override;
    bool containsRecord(const Uuid& record) const override;
    std::optional<PreviewServerRecord> record(const Uuid& record) const override;
    std::set<std::string> paused() const override { return m_paused; }
    void resume(const std::string& address) override;

    // ---- What the servers list asks of it

    // Terminates the server's recorded processes on a worker thread (each
    // confirmed just before it is signalled) and then applies a fresh
    // snapshot; with `pause`, first records its address so it is not started
    // again until resumed. `done` runs on the main queue once the snapshot
    // is in, not at all once the registry is gone.
    void stop(const Uuid& record, bool pause, std::function<void()> done = {});
    void setKeepRunning(bool keepRunning, const Uuid& record);
    // "No connected canvas", "1 connected canvas", "2 connected canvases".
    std::string usage(const Uuid& record) const;
    // Takes the snapshots on a worker thread and applies them here unless
    // ownership changed meanwhile; `done` runs on the main queue either way,
    // not at all once the registry is gone.
    void refreshInBackground(std::function<void()> done = {});

    const std::vector<Record>& records() const { return m_records; }
    // Addresses of Storybook servers listening here that are not Morvex's own, sorted as text.
    const std::vector<std::string>& untrackedAddresses() const { return m_untrackedAddresses; }
    // The project folder name of an untracked address, guessed from its command line.
    const std::map<std::string, std::string>& untrackedProjects() const { return m_untrackedProjects; }
    // The last failure of the ledger or of process inspection.
    const std::optional<std::string>& error() const { return m_error; }
    std::uint64_t ownershipRevision() const { return m_ownershipRevision; }
    const std::filesystem::path& file() const { return m_file; }

    // Called after every change of what the servers list shows.
    [[nodiscard]] ObserverList<>::Subscription observe(std::function<void()> observer) {
        return m_observers.add(std::move(observer));
    }

    // The recorded identities still alive in the snapshot, in recorded order,
    // then every descendant of theirs in the order found.
    static std::vector<PreviewProcessIdentity>
    liveProcesses(const std::vector<PreviewProcessIdentity>& recorded,
                  const std::vector<PreviewProcessInfo>& snapshot);

  private:
    struct Passkey {};

  public:
    PreviewServers(Passkey, std::filesystem::path file, MainQueue& queue,
                   std::shared_ptr<ProcessSnapshot> snapshot);

  private:
    Result<void> persist();
    // Runs `work` on the worker after every read asked before it, then takes
    // both snapshots there and applies them here unless ownership changed
    // after `revision`; `done` follows on the main queue either way.
    // `started` is set once the read has begun.
    void readInBackground(std::uint64_t revision, std::function<void(ProcessSnapshot&)> work,
                          std::function<void()> done, std::shared_ptr<std::atomic<bool>> started = nullptr);
    void applyRefresh(const std::vector<PreviewProcessInfo>& snapshot,
                      const std::vector<PreviewListener>& listeners);
    // Whether the untracked lists changed.
    bool findUntrackedServers(const std::vector<PreviewProcessInfo>& snapshot,
                              const std::vector<PreviewListener>& listeners);
    void setError(std::optional<std::string> error);
    const Record* find(const Uuid& id) const;
    PreviewServerRecord published(const Record& record) const;

    std::vector<Record> m_records;
    std::vector<std::string> m_untrackedAddresses;
    std::optional<std::string> m_error;
    std::uint64_t m_ownershipRevision = 0;
    bool m_needsPersist = false;
    std::map<Uuid, std::set<Uuid>> m_users;
    std::set<std::string> m_paused;
    std::map<std::string, std::string> m_untrackedProjects;
    std::filesystem::path m_file;

    MainQueue& m_queue;
    std::shared_ptr<ProcessSnapshot> m_snapshot;
    ObserverList<> m_observers;
    // The last read asked for; each waits for the one before it. The registry
    // waits for it when it goes, so none posts to a queue that is gone.
    std::shared_future<void> m_lastRead;
    // The refresh waiting for its turn, which later refreshes join while
    // ownership stays as it was when it was asked.
    struct WaitingRefresh {
        std::uint64_t revision = 0;
        std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
        std::vector<std::function<void()>> done;
    };
    std::shared_ptr<WaitingRefresh> m_waitingRefresh;
};

// The ledger as stored: compact JSON with "records" and "paused".
Result<std::string> encodePreviewServerLedger(const PreviewServers::Ledger& ledger);
// Fails when any key of the ledger, a record or a process is missing or of the wrong type.
Result<PreviewServers::Ledger> decodePreviewServerLedger(std::string_view bytes);

} // namespace morvex
