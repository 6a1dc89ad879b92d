#include "preview/PreviewServers.h"

#include <algorithm>
#include <unordered_set>

namespace morvex {

namespace {

// The folder name before "/node_modules" in a command that runs a project's
// own Storybook ("node /home/me/shop/node_modules/.bin/storybook dev" → "shop").
std::optional<std::string> projectName(std::string_view command) {
    auto modules = command.find("/node_modules");
    if (modules == std::string_view::npos) return std::nullopt;
    auto slash = command.find('/');
    if (slash >= modules) return std::nullopt;
    auto name = std::filesystem::path(command.substr(slash, modules - slash)).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace

std::vector<PreviewProcessIdentity>
PreviewServers::liveProcesses(const std::vector<PreviewProcessIdentity>& recorded,
                              const std::vector<PreviewProcessInfo>& snapshot) {
    std::vector<PreviewProcessIdentity> live;
    std::unordered_set<std::int32_t> known;
    for (const auto& identity : recorded) {
        bool alive = std::any_of(snapshot.begin(), snapshot.end(),
                                 [&](const PreviewProcessInfo& info) { return info.identity == identity; });
        if (!alive) continue;
        live.push_back(identity);
        known.insert(identity.pid);
    }
    // A child may be listed before its parent; passes repeat until one adopts nothing.
    for (bool adopted = !known.empty(); adopted;) {
        adopted = false;
        for (const auto& info : snapshot) {
            if (!known.contains(info.parent) || known.contains(info.identity.pid)) continue;
            known.insert(info.identity.pid);
            live.push_back(info.identity);
            adopted = true;
        }
    }
    return live;
}

void PreviewServers::refreshInBackground(std::function<void()> done) {
    // A refresh not yet begun answers for this one too: a person pressing
    // Refresh again and again must not stack up reads of the whole machine.
    if (m_waitingRefresh && m_waitingRefresh->revision == m_ownershipRevision &&
        !m_waitingRefresh->started->load()) {
        if (done) m_waitingRefresh->done.push_back(std::move(done));
        return;
    }
    auto waiting = std::make_shared<WaitingRefresh>();
    waiting->revision = m_ownershipRevision;
    if (done) waiting->done.push_back(std::move(done));
    m_waitingRefresh = waiting;
    readInBackground(
        m_ownershipRevision, {},
        [waiting] {
            for (auto& answer : waiting->done)
                answer();
        },
        waiting->started);
}

void PreviewServers::readInBackground(std::uint64_t revision, std::function<void(ProcessSnapshot&)> work,
                                      std::function<void()> done,
                                      std::shared_ptr<std::atomic<bool>> started) {
    std::weak_ptr<PreviewServers> weak = weak_from_this();
    // One read at a time, in the order asked: a refresh asked after a stop
    // sees the machine after its signals, and results arrive in order.
    auto read = [weak, revision, previous = m_lastRead, snapshot = m_snapshot, started = std::move(started),
                 &queue = m_queue, work = std::move(work), done = std::move(done)]() mutable {
        if (previous.valid()) previous.wait();
        // Let go of the earlier read, or every read would keep the one before it.
        previous = {};
        if (started) started->store(true);
        if (work) work(*snapshot);
        auto processes = snapshot->processes();
        auto listeners = snapshot->listeners();
        queue.post([weak, revision, processes = std::move(processes), listeners = std::move(listeners),
                    done = std::move(done)] {
            auto self = weak.lock();
            if (!self) return;
            // Ownership changed while the snapshots were taken (an operation,
            // or another refresh, was applied): they may miss its processes.
            if (self->m_ownershipRevision == revision) {
                ++self->m_ownershipRevision;
                self->applyRefresh(processes, listeners);
            }
            if (done) done();
        });
    };
    m_lastRead = std::async(std::launch::async, std::move(read)).share();
}

void PreviewServers::applyRefresh(const std::vector<PreviewProcessInfo>& snapshot,
                                  const std::vector<PreviewListener>& listeners) {
    if (snapshot.empty()) return setError(std::string(kInspectionError));

    auto records = m_records;
    for (auto& record : records)
        record.processes = liveProcesses(record.processes, snapshot);
    std::erase_if(records, [](const Record& record) { return record.processes.empty(); });
    bool changed = records != m_records;
    if (changed) {
        m_records = std::move(records);
        m_needsPersist = true;
    }

    std::optional<std::string> error;
    if (m_needsPersist) {
        if (auto written = persist(); !written)
            error = written.error().message;
        else
            m_needsPersist = false;
    }
    // A refresh that wrote (or had nothing to write) clears an earlier failure.
    if (m_error != error) {
        m_error = std::move(error);
        changed = true;
    }

    changed = findUntrackedServers(snapshot, listeners) || changed;
    if (changed) m_observers.notify();
}

bool PreviewServers::findUntrackedServers(const std::vector<PreviewProcessInfo>& snapshot,
                                          const std::vector<PreviewListener>& listeners) {
    std::unordered_set<std::int32_t> storybookPids;
    for (const auto& info : snapshot)
        if (info.command.find("storybook") != std::string::npos) storybookPids.insert(info.identity.pid);
    std::unordered_set<std::int32_t> trackedPids;
    for (const auto& record : m_records)
        for (const auto& process : record.processes)
            trackedPids.insert(process.pid);

    std::set<std::string> addresses;
    std::map<std::string, std::string> projects;
    for (const auto& listener : listeners) {
        if (!storybookPids.contains(listener.pid) || trackedPids.contains(listener.pid)) continue;
        // Whatever interface the socket is bound to, loopback reaches it.
        auto address = "http://127.0.0.1:" + std::to_string(listener.port);
        addresses.insert(address);
        auto process = std::find_if(snapshot.begin(), snapshot.end(), [&](const PreviewProcessInfo& info) {
            return info.identity.pid == listener.pid;
        });
        if (process == snapshot.end()) continue;
        if (auto name = projectName(process->command)) projects[address] = *name;
    }

    bool changed = false;
    if (projects != m_untrackedProjects) {
        m_untrackedProjects = std::move(projects);
        changed = true;
    }
    // Ordered as text, character by character: port 10000 before port 6006.
    std::vector<std::string> sorted(addresses.begin(), addresses.end());
    if (sorted != m_untrackedAddresses) {
        m_untrackedAddresses = std::move(sorted);
        changed = true;
    }
    return changed;
}

} // namespace morvex
