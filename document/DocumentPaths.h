#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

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

// The path a document is written to: the document extension is added
// unless the path already ends in it, in any case.
inline std::filesystem::path withDocumentExtension(std::filesystem::path target) {
    auto extension = target.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".morvex") target += std::string(".morvex");
    return target;
}

} // namespace morvex
