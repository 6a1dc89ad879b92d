#pragma once

#include "design/DesignEditorRecords.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// How the design inspector reads a page editor's report: what the panel of
// a loose canvas layer edits, whether the selection is locked, the status
// line and symbol of the selected layer, the warning over a large frame.
namespace DesignInspectorReading {

// A number as a plain decimal text that always shows a fraction ("120.0",
// "10.5"), the form canvas geometry reaches the panel in.
std::string decimalDescription(double value);
// What the panel of a loose canvas layer edits: the page's selection named
// by the item and placed by its canvas frame rather than the page's layout.
DesignEditorSelection looseLayerSelection(DesignEditorSelection selection, const CanvasNode& item);

// Some selected layer is locked, itself or through an ancestor.
bool selectionLocked(const std::optional<DesignEditorSnapshot>& snapshot);
// How many different ids the list holds.
std::size_t distinctCount(const std::vector<std::string>& ids);
// The one-line status under a selected layer's name, most pressing first.
std::string layerStatus(const DesignEditorSnapshot& snapshot, const DesignEditorSelection& selection,
                        bool locked);
// The symbol beside a selected layer's name.
std::string layerSymbol(const DesignEditorSelection& selection);

// HTML frames above this many bytes are slow to edit in place.
constexpr std::size_t kLargeFrameBytes = 500'000;
// The warning over a large frame's HTML, none up to the limit.
std::optional<std::string> largeFrameWarning(std::size_t htmlBytes);

} // namespace DesignInspectorReading

} // namespace morvex
