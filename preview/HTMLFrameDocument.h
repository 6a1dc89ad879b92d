#pragma once

#include "document/CanvasRecords.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The design system's stylesheet of a project: the text of the file at
// `relativePath` ("/" trimmed from both ends, one leading "./" ignored)
// inside `root`. None when it cannot be read, is not UTF-8, is larger than a
// stylesheet can sensibly be, or is no plain file of the project as
// confinedProjectFile() takes it: outside it, hidden, a FIFO.
std::optional<std::string> readDesignSystemStylesheet(const std::filesystem::path& root,
                                                      std::string_view relativePath);

// The whole document an HTML artboard's web view loads. A fragment is
// wrapped into a document whose head holds a small reset (or, when the
// artboard uses the design system and its stylesheet is not empty, that
// stylesheet) and the design-page rules. A whole document stays as written,
// unless it uses the design system and a stylesheet was given: then the
// same style block goes into its head.
std::string renderHTMLFrameDocument(const HTMLArtboardContent& content,
                                    const std::optional<std::string>& stylesheet);

} // namespace morvex
