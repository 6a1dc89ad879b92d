#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace morvex {

// Where a project's story sources are read from: index paths are relative to
// the Storybook folder and never lead out of the repository that holds it.
struct StorySourceRoots {
    std::filesystem::path storybookRoot;
    std::filesystem::path repositoryRoot;
};

namespace StorySourceResolver {

// The file an index path names under the Storybook folder: "/" trimmed from
// both ends and one leading "./" ignored. A story index comes from whatever
// answers at the Storybook address, so it is taken only to a regular file
// inside the repository, through no hidden name (".git", ".env") and with
// every link resolved (confinedProjectFile). A
// monorepo's stories in a sibling package of the same repository resolve.
// The path is answered as named, ".." resolved by text.
Result<std::filesystem::path> sourceFile(const StorySourceRoots& roots, std::string_view indexPath);

// The path an index path names under the Storybook folder, by text alone:
// "/" trimmed from both ends, one leading "./" ignored, ".." resolved.
std::filesystem::path namedPath(const std::filesystem::path& storybookRoot, std::string_view indexPath);

// The same, for callers that only need to know whether it resolved.
std::optional<std::filesystem::path> fileURL(const StorySourceRoots& roots, std::string_view indexPath);

} // namespace StorySourceResolver

} // namespace morvex
