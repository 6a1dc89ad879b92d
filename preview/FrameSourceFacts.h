#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// What the source section of an HTML frame learns from the disk: how many of
// the files its markup links are gone, and whether the project stylesheet it
// asks for can be read. Reading the disk may take a while on a slow or
// network folder, so this runs on a worker.
struct FrameSourceFileFacts {
    std::size_t missingAssets = 0;
    bool projectStylesheetReadable = false;
};

// The distinct "morvex-asset" references of `html` that name no file: a
// project file without a project root, a path that leads out of the project,
// or a file that is not there. Web references and anything that is not an
// address never count: they are not ours to restore.
std::size_t countMissingLinkedAssets(std::string_view html,
                                     const std::optional<std::filesystem::path>& repositoryRoot);

// Whether the frame would be given the stylesheet at `relativePath`
// (readDesignSystemStylesheet() finds it).
bool isProjectStylesheetReadable(const std::optional<std::filesystem::path>& stylesheetRoot,
                                 std::string_view relativePath);

// Both facts; the stylesheet is looked at only when `checkStylesheet`.
FrameSourceFileFacts checkFrameSourceFiles(std::string_view html,
                                           const std::optional<std::filesystem::path>& repositoryRoot,
                                           const std::optional<std::filesystem::path>& stylesheetRoot,
                                           std::string_view stylesheetPath, bool checkStylesheet);

// The file name a portable export of a frame titled `title` proposes: every
// "/" turned into "-" (a name cannot hold one), then ".html".
std::string portableExportFileName(std::string_view title);

} // namespace morvex
