/*
 * Holds the server records, their users and the paused addresses in memory, and writes the records
 * and paused addresses to the ledger file. Tabs register or acquire a server and later release it;
 * the last release may lead to stop, which signals the processes on the worker. Changes of
 * ownership raise m_ownershipRevision before asking for a background read, so that older reads are
 * dropped and the new one still counts. Observers are told after changes, and failed writes are
 * either returned or kept as the current error.
 */
#include "preview/PreviewServers.h"

#include "document/CanvasNodeAccessors.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "platform/Logger.h"
#include "preview/ProcProcessSnapshot.h"
#include "storybook/ProjectPaths.h"
#include "storybook/WorkspaceError.h"

#include <algorithm>

namespace morvex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServersLog = "preview-servers";

// Registering and acquiring both go through this, so the stored path and the one looked up can be
// compared as text.
std::string storybookFolderPath(const WorkspaceConnection& workspace) {
    return standardizedPath(storybookRootURL(workspace)).string();
}

} // namespace

PreviewServers& PreviewServers::shared() {
    // The queue is made first so that it goes last: the registry waits for
    // its workers, whose results are posted to it.
    static GLibMainQueue queue;
    static std::shared_ptr<PreviewServers> instance =
        create(AppPaths::applicationSupport() / kFileName, queue, std::make_shared<ProcProcessSnapshot>());
    return *instance;
}

std::shared_ptr<PreviewServers> PreviewServers::create(fs::path file, MainQueue& queue,
                                                       std::shared_ptr<ProcessSnapshot> snapshot) {
    // The passkey keeps construction inside the class, so a registry is owned by a shared_ptr, as
    // enable_shared_from_this requires.
    return std::make_shared<PreviewServers>(Passkey{}, std::move(file), queue, std::move(snapshot));
}

PreviewServers::PreviewServers(Passkey, fs::path file, MainQueue& queue,
                               std::shared_ptr<ProcessSnapshot> snapshot)
    : m_file(std::move(file)), m_queue(queue), m_snapshot(std::move(snapshot)) {
    auto bytes = readFile(m_file);
    // Without a readable file, as on a first run, the registry starts empty and nothing is logged.
    if (!bytes) return;
    auto ledger = decodePreviewServerLedger(*bytes);
    if (!ledger) {
        // Left in place: it may be a newer application's ledger.
        logInfo(kServersLog, "The preview-server ledger was not read: " + ledger.error().message);
        return;
    }
    m_records = std::move(ledger->records);
    m_paused = std::move(ledger->paused);
}

PreviewServers::~PreviewServers() {
    // A registry that never asked for a read has an invalid future, which must not be waited on.
    if (m_lastRead.valid()) m_lastRead.wait();
}

// Writes the whole ledger each time. Memory is not rolled back here on failure; that is up to the
// caller.
Result<void> PreviewServers::persist() {
    TRY_VOID(ensureDirectory(m_file.parent_path()));
    auto bytes = TRY(encodePreviewServerLedger(Ledger{m_records, m_paused}));
    return writeFileAtomically(m_file, bytes);
}

void PreviewServers::setError(std::optional<std::string> error) {
    // Repeating the same error, or clearing when there is none, does not wake the observers.
    if (m_error == error) return;
    m_error = std::move(error);
    m_observers.notify();
}

// The pointer leads into m_records and holds only until that vector changes.
const PreviewServers::Record* PreviewServers::find(const Uuid& id) const {
    auto found = std::find_if(m_records.begin(), m_records.end(),
                              [&](const Record& record) { return record.id == id; });
    return found == m_records.end() ? nullptr : &*found;
}

PreviewServerRecord PreviewServers::published(const Record& record) const {
    PreviewServerRecord result{record.id, record.projectPath, record.address, record.logPath, {}};
    // Processes that no longer match by identity are left out, so the list can be empty while the
    // record still exists.
    for (const auto& process : record.processes)
        if (auto identity = m_snapshot->exactIdentity(process)) result.processes.push_back(*identity);
    return result;
}

Result<Uuid> PreviewServers::registerServer(const ProcessIdentity& process,
                                            const WorkspaceConnection& workspace, const fs::path& designRoot,
                                            const fs::path& log, const Uuid& user) {
    auto launcher = m_snapshot->listedIdentity(process);
    if (!launcher)
        return std::unexpected(WorkspaceError::commandFailed(
            "Track Storybook", "The launcher exited before its ownership could be recorded."));

    Record record;
    record.id = Uuid::random();
    record.project = workspace.repositoryName;
    record.projectPath = storybookFolderPath(workspace);
    record.designPath = standardizedPath(designRoot).string();
    record.address = workspace.storybookURL;
    record.logPath = log.string();
    record.processes = {*launcher};

    // A read already under way may predate this launcher; applied later, it could take the new
    // server for a dead one.
    ++m_ownershipRevision;
    m_records.push_back(record);
    if (auto written = persist(); !written) {
        // Takes the record back out, so memory agrees with the ledger that could not be written.
        // The user is added only after this point and needs no undoing.
        std::erase_if(m_records, [&](const Record& other) { return other.id == record.id; });
        return std::unexpected(written.error());
    }
    m_users[record.id].insert(user);
    m_observers.notify();
    refreshInBackground();
    return record.id;
}

// Project path, design path and address must all be equal. The address is compared as text, so a
// server registered under localhost is not found under 127.0.0.1.
std::optional<PreviewServerRecord> PreviewServers::acquire(const WorkspaceConnection& workspace,
                                                           const fs::path& designRoot, const Uuid& user) {
    // Raised before the refresh below is asked for; raised afterwards, it would make that
    // refresh's result stale.
    ++m_ownershipRevision;
    auto projectPath = storybookFolderPath(workspace);
    auto designPath = standardizedPath(designRoot).string();
    auto found = std::find_if(m_records.begin(), m_records.end(), [&](const Record& record) {
        return record.projectPath == projectPath && record.designPath == designPath &&
               record.address == workspace.storybookURL;
    });
    // Whether the recorded processes still live is read from their own
    // entries; the whole process list, which the record's ports and children
    // come from, is read again on the worker.
    refreshInBackground();
    // A record whose processes have died is not handed out, though it stays listed until a refresh
    // removes it.
    if (found == m_records.end() || !isRunning(found->id)) return std::nullopt;
    m_users[found->id].insert(user);
    m_observers.notify();
    return published(*found);
}

void PreviewServers::release(const Uuid& id, const Uuid& user, bool explicitly) {
    if (auto users = m_users.find(id); users != m_users.end()) {
        users->second.erase(user);
        // While others still use the server it keeps running, even on an explicit release. With
        // users A and B, releasing A only notifies; releasing B goes on to the decision below.
        if (!users->second.empty()) return m_observers.notify();
    }
    const auto* record = find(id);
    if (!record) return;
    // A record no tab has acquired in this run (one from the ledger) has no users.
    if (explicitly || !record->keepRunning) return stop(id, false);
    m_observers.notify();
}

void PreviewServers::stop(const Uuid& id, bool pause, std::function<void()> done) {
    const auto* record = find(id);
    if (!record) {
        // Posted rather than called, so the callback does not run inside stop itself.
        if (done) m_queue.post(std::move(done));
        return;
    }
    if (pause) {
        m_paused.insert(record->address);
        if (auto written = persist(); !written) {
            // Not stopped: a server whose pause is not on disk would be
            // started again after a restart without the user asking.
            setError(written.error().message);
            if (done) m_queue.post(std::move(done));
            return;
        }
    }
    // The record itself stays for now; the refresh that follows the signals drops it once its
    // processes are gone.
    m_users.erase(id);
    ++m_ownershipRevision;
    m_observers.notify();

    // Copies the recorded processes, because this runs on the worker while m_records belongs to
    // the main thread.
    auto signal = [recorded = record->processes](ProcessSnapshot& machine) {
        auto processes = liveProcesses(recorded, machine.processes());
        // Descendants first, the launcher last, each decided on a list taken
        // just before it is signalled, so a pid reused meanwhile is never hit.
        for (auto process = processes.rbegin(); process != processes.rend(); ++process) {
            auto current = machine.processes();
            bool same = std::any_of(current.begin(), current.end(), [&](const PreviewProcessInfo& info) {
                return info.identity == *process;
            });
            if (same) machine.terminate(process->pid);
        }
    };
    // Passes the revision just raised, so this read's result counts unless ownership changes
    // again.
    readInBackground(m_ownershipRevision, std::move(signal), std::move(done));
}

void PreviewServers::setKeepRunning(bool keepRunning, const Uuid& id) {
    auto found = std::find_if(m_records.begin(), m_records.end(),
                              [&](const Record& record) { return record.id == id; });
    if (found == m_records.end()) return;
    bool previous = std::exchange(found->keepRunning, keepRunning);
    if (auto written = persist(); !written) {
        // Restores the old choice, so the list does not show a setting the ledger lacks.
        found->keepRunning = previous;
        setError(written.error().message);
    } else {
        setError(std::nullopt);
    }
    m_observers.notify();
}

// The address is resumed for this run even when the write fails; the failure is only recorded as
// the error.
void PreviewServers::resume(const std::string& address) {
    m_paused.erase(address);
    if (auto written = persist(); !written) setError(written.error().message);
}

bool PreviewServers::isRunning(const Uuid& id) const {
    // Descendants count only while a recorded process lives, so asking after
    // the recorded ones alone gives the same answer without a process list.
    const auto* record = find(id);
    // An unknown id and a record without processes both count as not running.
    return record && std::any_of(record->processes.begin(), record->processes.end(),
                                 [&](const PreviewProcessIdentity& process) {
                                     return m_snapshot->exactIdentity(process).has_value();
                                 });
}

bool PreviewServers::containsRecord(const Uuid& id) const {
    return find(id) != nullptr;
}

std::optional<PreviewServerRecord> PreviewServers::record(const Uuid& id) const {
    const auto* record = find(id);
    if (!record) return std::nullopt;
    return published(*record);
}

std::string PreviewServers::usage(const Uuid& id) const {
    auto users = m_users.find(id);
    // A kept server whose last user left has an empty set, and one from the ledger may have no
    // entry; both count as zero.
    auto count = users == m_users.end() ? 0 : users->second.size();
    if (count == 0) return "No connected canvas";
    return std::to_string(count) + " connected canvas" + (count == 1 ? "" : "es");
}

} // namespace morvex
