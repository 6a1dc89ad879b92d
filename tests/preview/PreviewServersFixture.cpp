/*
 * Backs the preview server tests with a process table held in memory and a ledger in a temporary
 * folder. One mutex guards the table, since the registry reads it from a worker while the test
 * thread edits it. Closing the gate holds worker reads, so a test can change the machine between
 * the start of a read and its result. The fixture helpers wrap callback-based registry work and
 * spin until the callback has run, so assertions can follow directly.
 */
#include "tests/preview/PreviewServersFixture.h"

#include "platform/AtomicFile.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace morvex::test {

std::vector<PreviewProcessInfo> MachineStandIn::processes() const {
    std::unique_lock lock(m_mutex);
    m_readers.insert(std::this_thread::get_id());
    ++m_processReads;
    // Copied before the wait, so a held read still returns the table as it was when it began,
    // whatever setProcesses does meanwhile.
    auto taken = m_processes;
    if (m_gateClosed && std::this_thread::get_id() != m_owner) {
        ++m_held;
        m_heldChanged.notify_all();
        // Waiting gives up the mutex, so the setters and openGate can run while a read is held.
        m_opened.wait(lock, [&] { return !m_gateClosed; });
        --m_held;
    }
    return taken;
}

std::vector<PreviewListener> MachineStandIn::listeners() const {
    std::lock_guard lock(m_mutex);
    m_readers.insert(std::this_thread::get_id());
    return m_listeners;
}

std::optional<ProcessIdentity> MachineStandIn::exactIdentity(const PreviewProcessIdentity& process) const {
    std::lock_guard lock(m_mutex);
    auto listed = std::find_if(m_processes.begin(), m_processes.end(),
                               [&](const PreviewProcessInfo& info) { return info.identity == process; });
    if (listed == m_processes.end()) return std::nullopt;
    // The second number is the position in the table plus one: with 1, 100 and 101 listed, 100
    // gets 2. Reordering the table changes it.
    return ProcessIdentity{process.pid, static_cast<unsigned long long>(listed - m_processes.begin()) + 1};
}

std::optional<PreviewProcessIdentity> MachineStandIn::listedIdentity(const ProcessIdentity& process) const {
    std::lock_guard lock(m_mutex);
    auto listed = std::find_if(m_processes.begin(), m_processes.end(), [&](const PreviewProcessInfo& info) {
        // Only the pid is compared, so tests can register {100, 7} although exactIdentity would
        // give another second number.
        return info.identity.pid == process.pid;
    });
    if (listed == m_processes.end()) return std::nullopt;
    return listed->identity;
}

bool MachineStandIn::readOn(std::thread::id thread) const {
    std::lock_guard lock(m_mutex);
    return m_readers.contains(thread);
}

std::size_t MachineStandIn::processReads() const {
    std::lock_guard lock(m_mutex);
    return m_processReads;
}

void MachineStandIn::terminate(std::int32_t pid) {
    std::lock_guard lock(m_mutex);
    // Noted even for a pid that is not listed, and in call order, which the stop tests compare.
    m_terminated.push_back(pid);
    if (!lingerOnSignal)
        std::erase_if(m_processes, [&](const PreviewProcessInfo& info) { return info.identity.pid == pid; });
}

void MachineStandIn::setProcesses(std::vector<PreviewProcessInfo> processes) {
    std::lock_guard lock(m_mutex);
    m_processes = std::move(processes);
}

void MachineStandIn::setListeners(std::vector<PreviewListener> listeners) {
    std::lock_guard lock(m_mutex);
    m_listeners = std::move(listeners);
}

std::vector<std::int32_t> MachineStandIn::terminated() const {
    std::lock_guard lock(m_mutex);
    return m_terminated;
}

void MachineStandIn::closeGate() {
    std::lock_guard lock(m_mutex);
    m_gateClosed = true;
}

void MachineStandIn::openGate() {
    {
        // Changed under the mutex, or a reader between its check and its sleep could miss the
        // notification.
        std::lock_guard lock(m_mutex);
        m_gateClosed = false;
    }
    m_opened.notify_all();
}

void MachineStandIn::waitUntilHeld(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    m_heldChanged.wait(lock, [&] { return m_held >= count; });
}

PreviewProcessInfo process(std::int32_t pid, std::int32_t parent, std::string command, std::string started) {
    return {{pid, std::move(started)}, parent, std::move(command)};
}

PreviewServersFixture::PreviewServersFixture()
    : folder(makeTempFolder("servers")), ledger(folder / "Morvex" / PreviewServers::kFileName),
      designRoot(folder / "shop/.morvex/design-pages") {}

std::shared_ptr<PreviewServers> PreviewServersFixture::makeRegistry() {
    return PreviewServers::create(ledger, queue, machine);
}

void PreviewServersFixture::refresh(PreviewServers& registry) {
    bool done = false;
    registry.refreshInBackground([&] { done = true; });
    spinUntil([&] { return done; });
}

void PreviewServersFixture::stop(PreviewServers& registry, const Uuid& record, bool pause) {
    bool done = false;
    registry.stop(record, pause, [&] { done = true; });
    spinUntil([&] { return done; });
}

WorkspaceConnection PreviewServersFixture::connection(std::string address) const {
    return {"shop",      (folder / "shop").string(), std::nullopt,
            "apps/web/", std::move(address),         {"npm", "run", "sb"}};
}

std::string PreviewServersFixture::ledgerText() const {
    // A ledger that cannot be read gives empty text, the same as an empty file.
    auto text = readFile(ledger);
    return text ? *text : std::string();
}

} // namespace morvex::test
