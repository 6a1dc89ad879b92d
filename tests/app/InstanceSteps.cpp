/*
 * Passes named JSON records between two test processes through files in a shared folder. post
 * writes a step's file whole, and await looks for that file again and again from inside the main
 * loop, so both sides must be given the same folder and agree on the step names.
 */
#include "tests/app/InstanceSteps.h"

#include "platform/AtomicFile.h"

#include <glibmm/main.h>

namespace morvex::test {

namespace {

// The other process writes without telling this one, so a waiting main loop
// looks again this often.
constexpr unsigned kStepPollMilliseconds = 20;

} // namespace

InstanceSteps::InstanceSteps(std::filesystem::path folder) : m_folder(std::move(folder)) {
    (void)ensureDirectory(m_folder);
}

std::filesystem::path InstanceSteps::fileOf(const std::string& step) const {
    return m_folder / (step + ".json");
}

bool InstanceSteps::post(const std::string& step, const nlohmann::json& record) {
    return writeFileAtomically(fileOf(step), record.dump()).has_value();
}

std::optional<nlohmann::json> InstanceSteps::read(const std::string& step) const {
    auto bytes = readFile(fileOf(step), kMaximumRecordBytes);
    if (!bytes) return std::nullopt;
    // With exceptions turned off, malformed JSON comes back as a discarded value. read answers it
    // like a missing file, so await goes on polling.
    auto record = nlohmann::json::parse(*bytes, nullptr, false);
    if (record.is_discarded()) return std::nullopt;
    return record;
}

std::optional<nlohmann::json> InstanceSteps::await(const std::string& step,
                                                   const std::function<bool()>& otherGone,
                                                   std::chrono::milliseconds deadline) {
    auto poll = Glib::signal_timeout().connect([] { return true; }, kStepPollMilliseconds);
    std::optional<nlohmann::json> record;
    (void)runMainLoopUntil(
        [&] {
            if ((record = read(step))) return true;
            // Without an otherGone to ask, the wait ends with the record or the deadline.
            if (!otherGone || !otherGone()) return false;
            // Posted just before it ended still counts.
            record = read(step);
            return true;
        },
        deadline);
    poll.disconnect();
    return record;
}

} // namespace morvex::test
