#include "tests/support/ChildProcess.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>

// Every test process runs in a home of its own; a test that needs a clean one
// for itself makes another TempHome. A child a test started plays its part
// in its parent's home.
int main(int argc, char** argv) {
    // A missing session bus must fail at once, never wait on a prompt.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (const char* role = morvex::test::childRole()) return morvex::test::runChildRole(role);
    morvex::test::TempHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
