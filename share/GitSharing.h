#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morvex {

class CanvasModel;

// Morvex never commits, pushes or merges for the person. Sharing a canvas
// through its repository, or repairing one a merge left in conflict, is
// handed to a coding agent with one of these instruction texts, which name
// the file and its companion folder of design pages.
namespace GitSharing {

// The folder beside a document file where its design pages live: the file's
// name without its last extension, then ".designs" (Home.final.morvex gives
// Home.final.designs; a name without an extension gets ".designs" appended).
// Named whether or not it exists.
std::filesystem::path companionFolder(const std::filesystem::path& file);

// The instruction text for the document at `file` (none for a canvas never
// saved to a file): sharing it through Git, or resolving its Git conflicts.
// One paragraph; the path is inserted exactly as it is.
std::string prompt(const std::optional<std::filesystem::path>& file, bool resolvingConflicts);
std::string prompt(const CanvasModel& model, bool resolvingConflicts);

} // namespace GitSharing

} // namespace morvex
