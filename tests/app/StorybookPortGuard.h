#pragma once

namespace morvex::test {

// Stops the process group listening on `port`, as a crash or a closed
// terminal would stop it; whether there was one.
bool stopStorybookListeningOn(int port);

// Keeps a Storybook port to one test: a server an earlier run left behind is
// stopped when the guard is made, and the server the test started (which
// Morvex keeps for the next run) when it goes.
class StorybookPortGuard {
  public:
    explicit StorybookPortGuard(int port);
    ~StorybookPortGuard();
    StorybookPortGuard(const StorybookPortGuard&) = delete;
    StorybookPortGuard& operator=(const StorybookPortGuard&) = delete;

    // Whether nothing listened on the port once the guard was made.
    bool free() const { return m_free; }

  private:
    int m_port;
    bool m_free = false;
};

} // namespace morvex::test
