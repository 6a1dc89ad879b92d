#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace morvex {

// Writes `bytes` atomically, unless the file already holds exactly them: a
// repeated run over unchanged pages changes nothing on disk, so Storybook's
// watcher sees only real edits. An unreadable file is simply written.
Result<void> writeFileIfChanged(const std::filesystem::path& path, std::string_view bytes);

// The refusal of a path a design page may not write: "Invalid design source
// path: " and the offending slug or file key.
Error invalidDesignSourcePath(std::string_view offending);

// Refuses a path below `base` that passes through a link or through a
// "node_modules" folder, or that does not stay below `base` by its names.
// Only what exists is looked at, so a page's folders may still be missing.
// Writes below the root thus stay below it after links are resolved, and
// never reach a project through the fork's package links.
Result<void> requirePlainPathBelow(const std::filesystem::path& base, const std::filesystem::path& target);

} // namespace morvex
