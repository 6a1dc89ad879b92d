#pragma once

#include "document/CanvasRecords.h"
#include "tests/app/ProcessGroup.h"
#include "tests/support/CommandOutput.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvex::test {

// Something accepts connections on the loopback port (the application's MCP endpoint by default).
bool loopbackPortAccepts(int port = 7357);

// The application itself, started as a person starts it: on an X server of
// its own (which a test can capture), with its own session bus and home, the
// given document opened. Destroying it ends the application's process group,
// then the X server's.
class RunningMorvex {
  public:
    // An empty `document` starts it as a person does from the desktop, on
    // the tab session it left.
    //
    // The start commands of `confirmedStarts` are recorded as confirmed in
    // the application's settings before it starts, as the person would have
    // allowed them on this computer.
    RunningMorvex(const std::filesystem::path& home, const std::filesystem::path& document,
                  const std::vector<WorkspaceConnection>& confirmedStarts = {});
    // On the X display this process was given (DISPLAY), for a run that owns
    // its display already, such as a benchmark under xvfb-run.
    static RunningMorvex onThisDisplay(const std::filesystem::path& home,
                                       const std::filesystem::path& document);
    // The settings file of the application started with `home`.
    static std::filesystem::path settingsFile(const std::filesystem::path& home);
    ~RunningMorvex();
    RunningMorvex(const RunningMorvex&) = delete;
    RunningMorvex& operator=(const RunningMorvex&) = delete;

    // The X display the application shows its windows on, such as ":99";
    // empty when the X server did not start, and then the application was
    // not started either.
    const std::string& display() const { return m_display; }
    // Whether the application has not ended.
    bool isRunning() const { return m_application.isRunning(); }
    // Kills the application at once (SIGKILL), as a crash would; its X server stays.
    void killApplication() { m_application.kill(); }
    // The whole screen of the display as PNG bytes; empty when it cannot be read.
    std::vector<std::uint8_t> captureScreen() const;

    RunningMorvex(RunningMorvex&&) = default;

  private:
    RunningMorvex() = default;
    static std::filesystem::path configHome(const std::filesystem::path& home);
    void start(const std::filesystem::path& home, const std::filesystem::path& document);

    ProcessGroup m_xServer;
    ProcessGroup m_application;
    std::string m_display;
};

} // namespace morvex::test
