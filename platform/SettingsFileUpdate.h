#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

// Changes to settings by key: a value to store, or none to remove the key.
using SettingsChanges = std::map<std::string, std::optional<nlohmann::json>>;

void applySettingsChanges(nlohmann::json& values, const SettingsChanges& changes);

// Applies `changes` to what the settings file at `file` holds now, so what
// another process wrote there since is kept, and replaces the file
// atomically. A file that cannot be read or parsed is moved aside to
// "<file>.corrupt" first and counts as empty. Returns what the file holds
// afterwards. Blocking: for a worker.
Result<nlohmann::json> updateSettingsFile(const std::filesystem::path& file, const SettingsChanges& changes);

} // namespace morvex
