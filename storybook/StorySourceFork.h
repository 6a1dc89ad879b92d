#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "storybook/StoryCatalog.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace morvex {

// A private copy of a story's source and every local file it imports, with a
// page module that renders the copied story with an artboard's typed args,
// so a story can be explored as a design page without touching the library.
// Only reads files; may run on any thread.
struct StorySourceFork {
    static constexpr std::size_t kMaxFiles = 1500;
    static constexpr std::uint64_t kMaxTotalBytes = 30'000'000;

    // The page module's text.
    std::string source;
    // "fork/" plus each copied file's path under the copy boundary: text
    // sources with their local imports rewritten to relative paths with the
    // extension spelled out, every other file byte for byte.
    BytesMap files;

    // Copies the story file found under `root` (the project's Storybook
    // folder) and its local imports. The copy boundary is the repository
    // around `root`, else the nearest folder holding both. Fails with a
    // sentence for the person when the story has no local file, a dependency
    // lies outside the boundary (links resolved) or in node_modules, a local
    // import names nothing, or the copy grows past the limits.
    static Result<StorySourceFork> create(const StoryRef& story, const StoryArtboardContent& content,
                                          const std::filesystem::path& root);
    // The nearest folder at or above `from` holding a ".git" entry; "/" is never tested.
    static std::optional<std::filesystem::path> repositoryRoot(const std::filesystem::path& from);
};

} // namespace morvex
