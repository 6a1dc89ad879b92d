#pragma once

#include "tests/support/ui/MainLoopWait.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex::test {

// How two processes of one test, each running the application, tell each
// other what they did: every step is one small JSON file in a folder both
// can read, written whole, so the reader never sees half a record. Waiting
// runs the main loop, so the application of the waiting process goes on
// talking to its server and drawing meanwhile.
class InstanceSteps {
  public:
    // A record larger than this is no step record.
    static constexpr std::size_t kMaximumRecordBytes = 64 * 1024;

    explicit InstanceSteps(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }

    // Tells the other process that `step` happened, with what it needs to know of it.
    [[nodiscard]] bool post(const std::string& step, const nlohmann::json& record = nlohmann::json::object());
    // Runs the main loop until the other process posted `step`, and answers
    // its record; none when the deadline comes first or `otherGone` says the
    // other process ended without posting it.
    [[nodiscard]] std::optional<nlohmann::json> await(const std::string& step,
                                                      const std::function<bool()>& otherGone = {},
                                                      std::chrono::milliseconds deadline = kUiDeadline);

  private:
    std::filesystem::path fileOf(const std::string& step) const;
    std::optional<nlohmann::json> read(const std::string& step) const;

    std::filesystem::path m_folder;
};

} // namespace morvex::test
