#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvex::test {

// A part this test program plays in a process of its own: a test starts the
// program again (startChild) and main runs only the part named. Such a child
// starts afresh, where a forked one would inherit the locks of GLib's helper
// threads in whatever state they were and could wait on them forever. It
// keeps its parent's home and folders.
class ChildRole {
  public:
    // Registers `run`, whose answer becomes the child's exit code.
    ChildRole(std::string name, std::function<int()> run);
};

// Starts this program as the child `role`, with `variables` ("NAME=value")
// added to its environment and `keptFd` open in it; answers its pid, or -1.
pid_t startChild(const std::string& role, const std::vector<std::string>& variables, int keptFd = -1);

// For main: the role this process was started to play, or null.
const char* childRole();
// For main: runs that role and answers its exit code.
int runChildRole(const char* role);

} // namespace morvex::test
