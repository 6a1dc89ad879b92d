#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compiled shaders of the software renderer and GStreamer's plugin registry
// belong to the machine, not to a home: made once for all test processes
// instead of once in each fresh home, they spare every display test most of
// the CPU its start costs. A folder someone else owns is left alone.
void shareMachineCaches() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("morvex-test-caches-" + std::to_string(getuid()));
    mkdir(folder.c_str(), 0700);
    struct stat facts {};
    if (lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != getuid()) return;
    mkdir((folder / "mesa").c_str(), 0700);
    setenv("MESA_SHADER_CACHE_DIR", (folder / "mesa").c_str(), 0);
    setenv("GST_REGISTRY_1_0", (folder / "gstreamer-registry.bin").c_str(), 0);
}

} // namespace

// Every test process runs in a home of its own; a test that needs a clean one
// for itself makes another TempHome. A child a test started plays its part
// in its parent's home.
int main(int argc, char** argv) {
    // A missing session bus must fail at once, never wait on a prompt.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (const char* role = morvex::test::childRole()) return morvex::test::runChildRole(role);
    shareMachineCaches();
    std::optional<morvex::test::PrivateDisplay> display;
    if (morvex::test::PrivateDisplay::wanted()) display.emplace();
    morvex::test::TempHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
