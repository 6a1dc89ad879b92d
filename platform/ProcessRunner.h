#pragma once

#include "platform/Error.h"
#include "platform/ProcessIdentity.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;

namespace morvex {

// One program to run. Nothing here goes through a shell or a search: the
// executable is named by its absolute path and every argument is passed as it
// is. Standard input is /dev/null. Each child leads a session of its own, so it
// has no terminal to wait on and everything it starts can be ended with it.
struct ProcessRequest {
    std::filesystem::path executable;
    // The arguments after the program's own name.
    std::vector<std::string> arguments;
    // None: the application's working folder.
    std::optional<std::filesystem::path> workingDirectory;
    // Set over the application's own environment, which the child otherwise inherits.
    std::map<std::string, std::string> environment;
    // When it passes, the child and everything it started are killed and the
    // run ends as timed out. None: the run waits as long as the child runs.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessOutput {
    // None when the child ended by a signal or was killed for its time-out.
    std::optional<int> exitStatus;
    bool timedOut = false;
    std::string standardOutput;
    std::string standardError;

    bool succeeded() const { return exitStatus == 0; }
};

using ProcessCompletion = std::function<void(Result<ProcessOutput>)>;

class LaunchedProcess;

struct ProcessRunner {
    // Starts the child and returns at once; both outputs are read to their end
    // by the main context of the calling thread, which then runs `done` with
    // them, always on a later turn, never inside this call. A child that
    // cannot be started gives an error; one that fails gives its output.
    static void run(ProcessRequest request, ProcessCompletion done);

    // The same run, waited for on a private main context: for worker threads,
    // and for callers that must block.
    static Result<ProcessOutput> runBlocking(ProcessRequest request);

    // Starts a long-running child whose standard output and standard error go
    // to the end of `outputFile`, which must exist. The time-out of the
    // request is not used. The child's end is noticed by the calling thread's
    // main context.
    static Result<std::unique_ptr<LaunchedProcess>> launch(ProcessRequest request,
                                                           const std::filesystem::path& outputFile);
};

// A child started by ProcessRunner::launch. Destroying the handle leaves the
// child running.
class LaunchedProcess {
  public:
    ~LaunchedProcess();
    LaunchedProcess(const LaunchedProcess&) = delete;
    LaunchedProcess& operator=(const LaunchedProcess&) = delete;

    const ProcessIdentity& identity() const { return m_identity; }
    int pid() const { return m_identity.pid; }
    // True until the main context has seen the child end.
    bool isRunning() const;
    // Runs once when the child ends, on the main context; not after the
    // handle is gone.
    void setExitHandler(std::function<void()> handler);

    // Asks the child and everything it started to end (SIGTERM). Only
    // processes confirmed by identity as this child's are signalled.
    void terminate();

    struct State;

  private:
    friend struct ProcessRunner;
    LaunchedProcess(GSubprocess* process, ProcessIdentity identity);

    ProcessIdentity m_identity;
    std::shared_ptr<State> m_state;
};

} // namespace morvex
