/*
 * Picks the items to export and words their labels and file name, as plain functions of their
 * arguments that keep no state.
 */
#include "share/ExportRules.h"

#include <algorithm>

namespace morvex {

std::vector<CanvasNode> exportNodes(const std::vector<CanvasNode>& items, const std::set<Uuid>& selection,
                                    bool entireCanvas) {
    std::vector<CanvasNode> nodes;
    for (const auto& item : items)
        if (entireCanvas || selection.empty() || selection.contains(item.id)) nodes.push_back(item);
    return nodes;
}

std::string exportScope(std::size_t selectedCount) {
    if (selectedCount == 0) return "Current page";
    if (selectedCount == 1) return "1 selected frame";
    return std::to_string(selectedCount) + " selected frames";
}

std::string exportItemLine(const std::vector<CanvasNode>& nodes) {
    std::string line;
    // Four items titled A, B, C and D give "A, B, C…", while three give "A, B, C" without the
    // ellipsis.
    for (std::size_t i = 0; i < nodes.size() && i < 3; ++i) {
        if (i > 0) line += ", ";
        line += nodes[i].title;
    }
    if (nodes.size() >= 4) line += "\u2026";
    return line;
}

bool exportsAsHTML(const std::vector<CanvasNode>& nodes) {
    // An empty list counts as all HTML, so callers that need at least one item must check for that
    // themselves.
    return std::ranges::all_of(nodes, [](const CanvasNode& node) {
        return contentKind(node.content) == CanvasNode::ContentKind::html;
    });
}

std::string exportFileName(const std::vector<CanvasNode>& nodes, const std::string& documentTitle,
                           std::string_view extension) {
    // Slashes are replaced after the extension is added: a single item "a/b" with ".png" gives
    // "a-b.png".
    std::string name = (nodes.size() == 1 ? nodes.front().title : documentTitle) + std::string(extension);
    std::ranges::replace(name, '/', '-');
    return name;
}

bool canExport(const std::vector<CanvasNode>& items) {
    return !items.empty();
}

} // namespace morvex
