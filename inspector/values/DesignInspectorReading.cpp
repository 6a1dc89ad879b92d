/*
 * Derives what the design inspector shows from the page editor's report and the canvas item. The
 * functions keep no state; looseLayerSelection() changes and returns its own copy of the
 * selection, and decimalDescription() gives the canvas geometry its text form for it.
 */
#include "inspector/values/DesignInspectorReading.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <set>

namespace morvex::DesignInspectorReading {

// std::to_chars writes the shortest text that reads back as the same number, independent of the
// locale, so 120 arrives as "120" and gets its ".0" here, while 10.5 stays as it is.
std::string decimalDescription(double value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) return "0.0";
    std::string text(buffer.data(), end);
    // The letters cover exponents such as "1e+20" and the texts "inf" and "nan", where an added
    // ".0" would make no number.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

DesignEditorSelection looseLayerSelection(DesignEditorSelection selection, const CanvasNode& item) {
    selection.name = item.title;
    selection.styles["left"] = decimalDescription(item.x) + "px";
    selection.styles["top"] = decimalDescription(item.y) + "px";
    selection.styles["width"] = decimalDescription(item.width) + "px";
    selection.styles["height"] = decimalDescription(item.height) + "px";
    return selection;
}

bool selectionLocked(const std::optional<DesignEditorSnapshot>& snapshot) {
    if (!snapshot) return false;
    // Ids go into a set so that each layer needs one lookup rather than a scan of the selection.
    std::set<std::string> selected(snapshot->selectedIDs.begin(), snapshot->selectedIDs.end());
    for (const auto& layer : snapshot->layers)
        if (layer.effectiveLocked && selected.contains(layer.id)) return true;
    return false;
}

std::size_t distinctCount(const std::vector<std::string>& ids) {
    return std::set<std::string>(ids.begin(), ids.end()).size();
}

std::string layerStatus(const DesignEditorSnapshot& snapshot, const DesignEditorSelection& selection,
                        bool locked) {
    if (snapshot.editingText) return "Editing text · Esc to finish";
    // Counting distinct ids keeps a layer listed twice from reading as "2 selected".
    if (auto count = distinctCount(snapshot.selectedIDs); count >= 2)
        return std::to_string(count) + " selected";
    if (locked) return "Locked";
    if (selection.text) return "Text";
    if (selection.imageSource) return "Image";
    return "<" + selection.tag + ">";
}

std::string layerSymbol(const DesignEditorSelection& selection) {
    if (selection.text) return "textformat";
    if (selection.imageSource) return "photo";
    return "square.dashed";
}

std::optional<std::string> largeFrameWarning(std::size_t htmlBytes) {
    if (htmlBytes <= kLargeFrameBytes) return std::nullopt;
    // The "'" flag groups digits as this computer's language does.
    std::array<char, 64> grouped{};
    // Grouping follows the process's numeric locale: 500001 reads "500,001" in US English and
    // stays ungrouped in the plain "C" locale.
    std::snprintf(grouped.data(), grouped.size(), "%'zu", htmlBytes);
    return "Large frame · " + std::string(grouped.data()) + " bytes";
}

} // namespace morvex::DesignInspectorReading
