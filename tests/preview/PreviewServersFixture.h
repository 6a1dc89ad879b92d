#pragma once

#include "platform/GLibMainQueue.h"
#include "preview/PreviewServers.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace morvex::test {

// The machine as a table: the processes and listening sockets a test sets,
// and the processes the registry signals, which end at once unless told to
// linger. Reads may be held back to stand for a slow snapshot; the threads
// that read the process list or the listeners are noted.
class MachineStandIn final : public ProcessSnapshot {
  public:
    std::vector<PreviewProcessInfo> processes() const override;
    std::vector<PreviewListener> listeners() const override;
    std::optional<ProcessIdentity> exactIdentity(const PreviewProcessIdentity& process) const override;
    std::optional<PreviewProcessIdentity> listedIdentity(const ProcessIdentity& process) const override;
    void terminate(std::int32_t pid) override;

    void setProcesses(std::vector<PreviewProcessInfo> processes);
    void setListeners(std::vector<PreviewListener> listeners);
    std::vector<std::int32_t> terminated() const;
    // Process reads made from now on return what the table held when they
    // began, once the gate opens. Reads on the thread that made the stand-in
    // never wait, so one there fails a test rather than hanging it.
    void closeGate();
    void openGate();
    // Returns once `count` process reads wait at the closed gate.
    void waitUntilHeld(std::size_t count) const;
    // Whether the process list or the listeners were ever read on `thread`.
    bool readOn(std::thread::id thread) const;
    // How many times the process list was read.
    std::size_t processReads() const;
    // Signalled processes stay listed, as a server that takes its time to end.
    bool lingerOnSignal = false;

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    bool m_gateClosed = false;
    mutable std::size_t m_held = 0;
    mutable std::condition_variable m_heldChanged;
    mutable std::set<std::thread::id> m_readers;
    mutable std::size_t m_processReads = 0;
    std::thread::id m_owner = std::this_thread::get_id();
    std::vector<PreviewProcessInfo> m_processes;
    std::vector<PreviewListener> m_listeners;
    std::vector<std::int32_t> m_terminated;
};

PreviewProcessInfo process(std::int32_t pid, std::int32_t parent, std::string command = "node",
                           std::string started = "Mon Dec 14 9:00:00 2026");

// A registry over a stand-in machine and a ledger in a fresh folder.
class PreviewServersFixture {
  public:
    PreviewServersFixture();

    std::shared_ptr<PreviewServers> makeRegistry();
    // Runs one background refresh to its end; reads run one after another,
    // so every read asked before it has been applied too.
    void refresh(PreviewServers& registry);
    // Runs a stop to its end.
    void stop(PreviewServers& registry, const Uuid& record, bool pause);
    WorkspaceConnection connection(std::string address = "http://127.0.0.1:6006") const;
    std::string ledgerText() const;

    GLibMainQueue queue;
    std::shared_ptr<MachineStandIn> machine = std::make_shared<MachineStandIn>();
    std::filesystem::path folder;
    std::filesystem::path ledger;
    std::filesystem::path designRoot;
};

} // namespace morvex::test
