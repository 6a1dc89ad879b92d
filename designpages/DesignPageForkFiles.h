#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// A page's extra files and its module text, made to work from the page's
// folder, which usually lies outside the project: imports get their file
// suffixes, imports written for the page's place inside the project are
// re-pointed there, and the project's node_modules folders are linked into
// the fork so package imports resolve as they do in the project.
namespace DesignPageForkFiles {

// Where an import specifier lies in a source text (the specifier only, not
// its quotes). `withAbsolute` also finds specifiers beginning with "/";
// otherwise only "./" and "../" ones.
struct ImportSpecifier {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::vector<ImportSpecifier> importSpecifiers(std::string_view source, bool withAbsolute);

// Adds the missing file suffix to every import that names a file without
// its extension, trying ".tsx", ".ts", ".jsx", ".js", ".mjs", ".cjs" and the
// "/index" forms in order; a path counts when it is in `knownPaths` (files
// about to be written) or a file exists there.
std::string resolveSourceImports(std::string_view source, const std::filesystem::path& directory,
                                 const std::set<std::string>& knownPaths);

// The text of the page's "Page.tsx" when the page is written under `root`.
std::string previewSource(const LiveDesignPageContent& page, const std::filesystem::path& root,
                          const std::optional<std::filesystem::path>& componentRoot);

// Where each of the page's files goes inside `pageFolder`, in key order;
// refused with "Invalid design source path: <key>" for a key outside the
// page's "fork/" folder or one that passes through a node_modules folder.
Result<std::vector<std::filesystem::path>> fileTargets(const LiveDesignPageContent& page,
                                                       const std::filesystem::path& pageFolder);

// Writes the page's files into `pageFolder` (each only when changed) and,
// with a component root, links the project's node_modules folders into the
// fork. Targets are checked before the first write.
Result<void> materializeFiles(const LiveDesignPageContent& page, const std::filesystem::path& pageFolder,
                              const std::optional<std::filesystem::path>& componentRoot);

// The nearest folder at or above `folder` that holds ".git", else `folder`.
std::filesystem::path projectBase(const std::filesystem::path& folder);

} // namespace DesignPageForkFiles

} // namespace morvex
