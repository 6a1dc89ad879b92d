#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

// What a benchmark that starts the real application needs around the start:
// a home of its own, the endpoint's port free, and a wait on what it started.
namespace morvex::bench {

// A fresh folder under the temporary folder, named after `prefix`, removed
// with all it holds when this goes; exits when none can be made.
class ScratchFolder {
  public:
    explicit ScratchFolder(const char* prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Whether nothing listens on the endpoint's port yet; says so on stderr when something does,
// since the application started next could not serve its endpoint there.
bool endpointPortIsFree();

// Polls `done` every `interval`; false when `longest` passed first.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds longest,
             std::chrono::milliseconds interval = std::chrono::milliseconds(200));

} // namespace morvex::bench
