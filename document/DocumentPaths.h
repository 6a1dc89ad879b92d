#pragma once

#include <filesystem>

namespace morvex {

// The form in which document paths are compared and used as keys: absolute,
// "." and ".." segments removed, no trailing separator. Links are not
// followed and the file system is not asked whether anything exists.
inline std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::error_code ignored;
    auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    auto normal = absolute.lexically_normal();
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

// The file's name without its last extension: the title a document file gives.
inline std::string fileStem(const std::filesystem::path& path) {
    return path.stem().string();
}

} // namespace morvex
