#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace morvex {

// `relative` resolved inside `base`, symbolic links followed for both: none
// when the result would be `base` itself or lie outside it. Whether the file
// exists is not checked.
std::optional<std::filesystem::path> containedPath(const std::filesystem::path& base,
                                                   std::string_view relative);

// Whether a path below `base` passes through a hidden file or folder (a name
// starting with "."), such as ".git" or ".env".
bool passesThroughHiddenName(const std::filesystem::path& base, const std::filesystem::path& contained);

} // namespace morvex
