#pragma once

#include "document/CanvasRecords.h"
#include "storybook/StoryCatalog.h"
#include "storybook/StorySourceResolver.h"

#include <filesystem>
#include <optional>

namespace morvex {

// Where the harness stories file of a document's design pages lies, under its
// design-page folder.
inline constexpr std::string_view kDesignPagesHarnessFile =
    ".morvex/design-pages/MorvexDesignPages.stories.tsx";

// The connection's Storybook folder, whether or not it exists. None without a
// connection, and when the repository root is not an absolute path (a
// document opened away from its project), so nothing resolves against the
// process's working folder.
std::optional<std::filesystem::path> designSystemRoot(const std::optional<WorkspaceConnection>& connection);

// The Storybook folder with the repository that holds it, which the story
// index's paths resolve in; none where designSystemRoot() gives none.
std::optional<StorySourceRoots> storySourceRoots(const std::optional<WorkspaceConnection>& connection);

// True when the catalog's design-pages harness story is the one in
// `designPageRoot`: its import path, taken under the Storybook folder, names
// the same file once links are resolved. Another document's harness, or the
// project's own copy, does not count.
bool isDesignPreviewRegistered(const std::optional<WorkspaceConnection>& connection,
                               const StoryCatalog& catalog, const std::filesystem::path& designPageRoot);

} // namespace morvex
