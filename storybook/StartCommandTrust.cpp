/*
 * Stores and looks up confirmed start commands as one JSON object under kDefaultsKey: each folder
 * key maps to an array of commands, each command an array of words. isTrusted() reads the stored
 * object anew on every call, and confirm() writes the whole object back. Both must build the key
 * with folderKey(), or a confirmation would not be found again.
 */
#include "storybook/StartCommandTrust.h"

#include <algorithm>

namespace morvex {

namespace {

// One key per folder however it was reached: links resolved, dots removed.
std::string folderKey(const std::filesystem::path& folder) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(folder, error);
    auto key = (error ? folder : resolved).lexically_normal().string();
    while (key.size() > 1 && key.ends_with('/'))
        key.pop_back();
    return key;
}

} // namespace

bool StartCommandTrust::isTrusted(const std::vector<std::string>& command,
                                  const std::filesystem::path& storybookFolder) const {
    // An empty command is refused even if an empty array is stored for the folder.
    if (command.empty()) return false;
    auto confirmed = m_defaults.value(kDefaultsKey);
    if (!confirmed || !confirmed->is_object()) return false;
    auto commands = confirmed->find(folderKey(storybookFolder));
    if (commands == confirmed->end() || !commands->is_array()) return false;
    return std::any_of(commands->begin(), commands->end(), [&](const nlohmann::json& entry) {
        // The word check must come first, since converting an array with a non-string entry
        // throws. Words are compared one by one, so {"npm", "run dev"} does not match {"npm",
        // "run", "dev"}.
        return entry.is_array() &&
               std::all_of(entry.begin(), entry.end(), [](auto& word) { return word.is_string(); }) &&
               entry.get<std::vector<std::string>>() == command;
    });
}

Result<void> StartCommandTrust::confirm(const std::vector<std::string>& command,
                                        const std::filesystem::path& storybookFolder) {
    if (isTrusted(command, storybookFolder)) return {};
    // Starts from the stored object so that other folders' confirmations survive the write; a
    // stored value of another type is replaced.
    auto confirmed = m_defaults.value(kDefaultsKey).value_or(nlohmann::json::object());
    if (!confirmed.is_object()) confirmed = nlohmann::json::object();
    // A folder not seen before gets a null entry here, which the next line turns into an array.
    auto& commands = confirmed[folderKey(storybookFolder)];
    if (!commands.is_array()) commands = nlohmann::json::array();
    commands.push_back(command);
    return m_defaults.set(kDefaultsKey, std::move(confirmed));
}

} // namespace morvex
