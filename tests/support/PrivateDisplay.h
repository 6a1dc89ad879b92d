#pragma once

#include <sys/types.h>

namespace morvex::test {

// An X server of this test process's own, for tests that need a display's
// one pointer, focus or clipboard to themselves: with a server each, such
// tests run beside each other instead of one at a time on a shared display.
// DISPLAY names it for the life of the object; the server ends with it.
class PrivateDisplay {
  public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether this run asked for one (MORVEX_TEST_PRIVATE_DISPLAY=1).
    static bool wanted();

  private:
    pid_t m_server = -1;
};

} // namespace morvex::test
