#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace morvex::StorySourceResolver {

// The file or folder an index path names under the Storybook root, only when
// something exists there. The path may climb out of the root with "..":
// stories of a monorepo often live beside the Storybook package. Nothing is
// created.
std::optional<std::filesystem::path> fileURL(const std::filesystem::path& storybookRoot,
                                             std::string_view importPath);

} // namespace morvex::StorySourceResolver
