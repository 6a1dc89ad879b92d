/*
 * Frees a port by sending SIGTERM to its listener's whole process group, not just the process that
 * holds the socket.
 */
#include "tests/app/StorybookPortGuard.h"

#include "preview/ProcProcessSnapshot.h"
#include "tests/support/ui/MainLoopWait.h"

#include <csignal>
#include <unistd.h>

namespace morvex::test {

bool stopStorybookListeningOn(int port) {
    for (const auto& listener : ProcProcessSnapshot().listeners())
        if (listener.port == port) {
            pid_t group = ::getpgid(listener.pid);
            return group > 0 && ::killpg(group, SIGTERM) == 0;
        }
    return false;
}

StorybookPortGuard::StorybookPortGuard(int port) : m_port(port) {
    // No listener settles it at once; otherwise every poll signals again, until nothing can be
    // signalled or ten seconds pass.
    m_free = !stopStorybookListeningOn(port) ||
             runMainLoopUntil([port] { return !stopStorybookListeningOn(port); }, std::chrono::seconds(10));
}

StorybookPortGuard::~StorybookPortGuard() {
    stopStorybookListeningOn(m_port);
}

} // namespace morvex::test
