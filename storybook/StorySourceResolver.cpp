#include "storybook/StorySourceResolver.h"

#include <system_error>

namespace morvex::StorySourceResolver {

std::optional<std::filesystem::path> fileURL(const std::filesystem::path& storybookRoot,
                                             std::string_view importPath) {
    auto first = importPath.find_first_not_of('/');
    if (first == std::string_view::npos) return std::nullopt;
    importPath = importPath.substr(first, importPath.find_last_not_of('/') - first + 1);
    if (importPath.starts_with("./")) importPath.remove_prefix(2);
    if (importPath.empty()) return std::nullopt;
    auto path = (storybookRoot / importPath).lexically_normal();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    return path;
}

} // namespace morvex::StorySourceResolver
