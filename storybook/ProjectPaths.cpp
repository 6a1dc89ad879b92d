/*
 * Brings paths to one spelling and then compares them as plain text. isSameOrInside() and
 * relativeInside() never look at the disk, so both of their paths should first go through the same
 * one of standardizedPath() or resolvedPath().
 */
#include "storybook/ProjectPaths.h"

namespace morvex {

namespace fs = std::filesystem;

fs::path standardizedPath(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    auto normal = (error ? path : absolute).lexically_normal();
    auto text = normal.string();
    // Normalizing keeps a trailing "/", which would break the text comparisons; the size check
    // keeps the root "/" whole.
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

fs::path resolvedPath(const fs::path& path) {
    auto standardized = standardizedPath(path);
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist yet: it resolves the existing
    // part and appends the rest.
    auto resolved = fs::weakly_canonical(standardized, error);
    if (error) return standardized;
    return standardizedPath(resolved);
}

bool isSameOrInside(const fs::path& path, const fs::path& folder) {
    const auto& pathText = path.native();
    const auto& folderText = folder.native();
    if (pathText == folderText || folderText == "/") return true;
    // For the folder "/a/b", "/a/bc" has "c" at index 4 instead of "/", so it is outside.
    return pathText.size() > folderText.size() && pathText.starts_with(folderText) &&
           pathText[folderText.size()] == '/';
}

std::string relativeInside(const fs::path& path, const fs::path& folder) {
    std::string_view relative = path.native();
    // Cuts by length alone without comparing, so the caller must know that `folder` holds `path`:
    // "/a/b/c" in "/a/b" leaves "/c", then "c".
    relative.remove_prefix(std::min(relative.size(), folder.native().size()));
    while (relative.starts_with('/'))
        relative.remove_prefix(1);
    while (relative.ends_with('/'))
        relative.remove_suffix(1);
    return relative.empty() ? "." : std::string(relative);
}

bool isExistingFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

} // namespace morvex
