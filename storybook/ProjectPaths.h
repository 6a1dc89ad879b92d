#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvex {

// An absolute path with "." and ".." resolved by text and no trailing "/";
// links are left as they are.
std::filesystem::path standardizedPath(const std::filesystem::path& path);

// The path with every link resolved where it exists, so two spellings of one
// folder compare equal; the standardized path where it cannot be resolved.
std::filesystem::path resolvedPath(const std::filesystem::path& path);

// Whether `path` is `folder` or lies below it, by whole components: a
// sibling whose name only begins with the folder's name is outside.
bool isSameOrInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// `path` relative to `folder`, which holds it, without "/" at either end; "." for the folder itself.
std::string relativeInside(const std::filesystem::path& path, const std::filesystem::path& folder);

bool isExistingFolder(const std::filesystem::path& path);

} // namespace morvex
