#pragma once

#include "agent/UniqueFd.h"
#include "platform/Error.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;

namespace morvex {

using Environment = std::map<std::string, std::string>;

// The environment of this process as it is now.
Environment currentEnvironment();

// One program to start: named by its absolute path, never searched for or
// passed through a shell, with exactly the environment given.
struct ChildProcessRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    // Empty: the application's working folder.
    std::filesystem::path workingDirectory;
    Environment environment;
};

// A started child. Signals reach it only while it has not been reaped, so a
// pid handed to another program later is never signalled.
class ChildProcess {
  public:
    // The descriptors become the child's standard input, output and error;
    // an empty one is /dev/null. The error is the system's sentence.
    static Result<std::unique_ptr<ChildProcess>> spawn(const ChildProcessRequest& request, UniqueFd input,
                                                       UniqueFd output, UniqueFd errors);
    // The child runs on; GLib still reaps it when it ends.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void terminate();
    void kill();
    // Blocks until the child has ended: its exit status, or the signal that
    // ended it. For worker threads.
    int waitBlocking();

  private:
    explicit ChildProcess(GSubprocess* process) : m_process(process) {}

    GSubprocess* m_process;
};

} // namespace morvex
