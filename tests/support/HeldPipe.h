#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace morvex::test {

// A named pipe that hands `bytes` to whoever opens it for reading, but only
// once told to: until then a reader of it waits, so a test sees exactly what
// happens before the file can have been read. The feeder gives up holding
// them after `patience`, so a reader that should not have come still ends.
// Once they are given, the pipe becomes a plain file of the same bytes.
class HeldPipe {
  public:
    HeldPipe(std::filesystem::path path, std::string bytes,
             std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~HeldPipe();
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    void release() { m_released = true; }
    // Someone waited on the pipe, its bytes held, until the feeder gave up.
    bool readBeforeRelease() const { return m_readBeforeRelease; }

  private:
    std::filesystem::path m_path;
    std::atomic<bool> m_released = false;
    std::atomic<bool> m_readBeforeRelease = false;
    std::atomic<bool> m_stopping = false;
    std::thread m_feeder;
};

} // namespace morvex::test
