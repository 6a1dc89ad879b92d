#pragma once

#include "document/CanvasRecords.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The design system's stylesheet of a project: the text of the file at
// `relativePath` (leading "/" and "./" ignored) inside `root`. None when it
// cannot be read or the path leads out of the project.
std::optional<std::string> readDesignSystemStylesheet(const std::filesystem::path& root,
                                                      std::string_view relativePath);

// The whole document an HTML frame's web view loads: a reset, the
// stylesheet when given and the frame's own styles in the head of its
// markup, or around it when the markup is a fragment.
std::string renderHTMLFrameDocument(const HTMLArtboardContent& content,
                                    const std::optional<std::string>& stylesheet);

} // namespace morvex
