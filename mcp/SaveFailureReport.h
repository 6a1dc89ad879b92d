#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace morvex {

class CanvasModel;

// What the tools that describe a document tell an agent of a save of its file
// that failed, as the window tells the person: "message" (why), "survives"
// (where the work is kept) and "recoveryCopy" (its path, or null). None while
// the last save stands.
std::optional<nlohmann::json> saveFailureReport(CanvasModel& model);

} // namespace morvex
