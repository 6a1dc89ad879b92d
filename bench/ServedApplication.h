#pragma once

#include "tests/app/RunningMorvex.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace morvex::bench {

// The real application on an X server of its own with a document open, from
// when its endpoint listens and its own process is known among this one's
// descendants; ends with it.
class ServedApplication {
  public:
    using Clock = std::chrono::steady_clock;

    // None, once it said so on stderr, when the application did not serve its
    // endpoint within `longest`.
    static std::optional<ServedApplication> start(const std::filesystem::path& home,
                                                  const std::filesystem::path& document,
                                                  std::chrono::seconds longest);

    pid_t pid() const { return m_pid; }
    // The X display it shows its window on.
    const std::string& display() const { return m_app->display(); }
    bool isRunning() const { return m_app->isRunning(); }
    Clock::time_point listened() const { return m_listened; }
    double secondsSinceListened() const;

  private:
    ServedApplication(std::unique_ptr<test::RunningMorvex> app, pid_t pid);

    std::unique_ptr<test::RunningMorvex> m_app;
    pid_t m_pid;
    Clock::time_point m_listened;
};

} // namespace morvex::bench
