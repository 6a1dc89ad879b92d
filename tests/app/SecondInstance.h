#pragma once

#include "tests/app/ProcessGroup.h"
#include "tests/support/ui/MainLoopWait.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace morvex::test {

// This test program started once more, as a second instance of the
// application on another computer would run: with a home folder of its own
// and its own session bus and unlocked keyring, so the two never share
// settings or keyring entries; only the display is common. It runs the tests
// `testFilter` names, with `environment` added to this process's own. What it
// prints goes to a log in its home. Destroying it ends its whole process group.
class SecondInstance {
  public:
    SecondInstance(const std::filesystem::path& home, const std::string& testFilter,
                   const std::map<std::string, std::string>& environment);
    ~SecondInstance();
    SecondInstance(const SecondInstance&) = delete;
    SecondInstance& operator=(const SecondInstance&) = delete;

    bool started() const { return m_group.pid() > 0; }
    // Whether it has not ended yet; notes its exit status once it has.
    bool running();
    // Its exit code once it ended normally; none while it runs or after a signal.
    std::optional<int> exitCode() const { return m_exitCode; }
    // Runs the main loop until it ended; false when the deadline comes first.
    [[nodiscard]] bool waitUntilEnded(std::chrono::milliseconds deadline = kUiDeadline);
    // The end of what it printed, for a failure message.
    std::string logTail() const;

  private:
    std::filesystem::path m_log;
    // Ended as a whole, with the bus and keyring under it, when this goes.
    ProcessGroup m_group;
    std::optional<int> m_exitCode;
};

} // namespace morvex::test
