/*
 * Checks an index path against the repository boundary first, on the path as it was given, and
 * only then builds the file path from text without touching the disk.
 */
#include "storybook/StorySourceResolver.h"

#include "platform/OutsidePaths.h"

namespace morvex::StorySourceResolver {

std::filesystem::path namedPath(const std::filesystem::path& storybookRoot, std::string_view indexPath) {
    // A leading "/" has to go: joining an absolute path would discard the Storybook root.
    auto first = indexPath.find_first_not_of('/');
    indexPath = first == std::string_view::npos
                    ? std::string_view()
                    : indexPath.substr(first, indexPath.find_last_not_of('/') - first + 1);
    // Follows the slash trim, so "/./src/a.ts" also becomes "src/a.ts".
    if (indexPath.starts_with("./")) indexPath.remove_prefix(2);
    return (storybookRoot / indexPath).lexically_normal();
}

Result<std::filesystem::path> sourceFile(const StorySourceRoots& roots, std::string_view indexPath) {
    TRY_VOID(confinedProjectFile(roots.repositoryRoot, roots.storybookRoot, indexPath));
    return namedPath(roots.storybookRoot, indexPath);
}

std::optional<std::filesystem::path> fileURL(const StorySourceRoots& roots, std::string_view indexPath) {
    auto file = sourceFile(roots, indexPath);
    if (!file) return std::nullopt;
    return std::move(*file);
}

} // namespace morvex::StorySourceResolver
