#pragma once

#include "document/CanvasRecords.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the Share popover's export page decides from plain values: which
// items it exports, how it names them and the file. No widget here.

namespace morvex {

inline constexpr std::string_view kPNGCopyKey = "png";

// The current page's items that are exported, in page order: all of them
// when nothing is selected or the whole page was chosen, else the selected
// ones (a selected id of another page adds nothing).
std::vector<CanvasNode> exportNodes(const std::vector<CanvasNode>& items, const std::set<Uuid>& selection,
                                    bool entireCanvas);
// What the selection amounts to: "Current page", "1 selected frame",
// "N selected frames".
std::string exportScope(std::size_t selectedCount);
// The first three titles joined by ", ", with "…" when there are more.
std::string exportItemLine(const std::vector<CanvasNode>& nodes);
// Every item is an HTML frame (live components cannot be written as HTML).
bool exportsAsHTML(const std::vector<CanvasNode>& nodes);
// The proposed file name: the one item's title, else the document's, with
// `extension` (".png", ".html"); slashes become "-".
std::string exportFileName(const std::vector<CanvasNode>& nodes, const std::string& documentTitle,
                           std::string_view extension);
// The overview's "Export…" row: the current page must have items.
bool canExport(const std::vector<CanvasNode>& items);

} // namespace morvex
