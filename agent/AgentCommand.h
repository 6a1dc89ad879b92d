#pragma once

#include "agent/AgentTransport.h"
#include "agent/ChildProcess.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace morvex {

// What a finished setup command gave: its exit status (or the signal that
// ended it) and the start of its merged standard output and error.
struct AgentCommandOutcome {
    int code = 0;
    std::string output;
};

// One run of a setup command (a status check, an installation, a sign-in or
// out) to its end, off the main thread. Standard input is /dev/null; standard
// output and error share one pipe, of which the first kOutputLimit bytes are
// kept and the rest read and dropped.
class AgentCommand {
  public:
    static constexpr std::size_t kOutputLimit = 65536;
    // How long a command that cannot be cancelled by the user may run.
    static constexpr std::chrono::milliseconds kWatchdog{8000};

    using Completion = std::function<void(Result<AgentCommandOutcome>)>;

    // Starts the command; `done` runs once on the main queue unless the
    // handle is destroyed first. A command that is not `cancellable` is
    // killed (SIGKILL) after kWatchdog and fails.
    static Result<std::unique_ptr<AgentCommand>> start(MainQueue& queue, const ChildProcessRequest& request,
                                                       bool cancellable, Completion done);
    // Kills a command still running and waits for it, so no thread outlives
    // the handle.
    ~AgentCommand();
    AgentCommand(const AgentCommand&) = delete;
    AgentCommand& operator=(const AgentCommand&) = delete;

    // Stops reading and asks the child to end (SIGTERM); `done` still runs
    // with what the child ended with.
    void cancel();
    bool isRunning() const { return !m_finished; }

  private:
    AgentCommand(MainQueue& queue, std::unique_ptr<ChildProcess> process, UniqueFd output, Completion done);
    void run();
    void finish(int code, std::string output);

    MainQueue& m_queue;
    std::unique_ptr<ChildProcess> m_process;
    UniqueFd m_output;
    Completion m_done;
    Timer m_watchdog;
    bool m_timedOut = false;
    bool m_finished = false;
    // Shared with the posted result, which must not touch a destroyed command.
    std::shared_ptr<AgentCommand*> m_self;
    const std::weak_ptr<AgentCommand*> m_selfForThread;
    // Ends reading: the child exited (what is left in the pipe is still
    // read) or the user cancelled (nothing more is read).
    CancelSignal m_stopReading;
    std::atomic<bool> m_cancelled = false;
    std::thread m_thread;
};

} // namespace morvex
