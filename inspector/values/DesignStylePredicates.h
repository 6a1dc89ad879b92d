#pragma once

#include "design/DesignEditorRecords.h"

namespace morvex {

// What the properties panel decides from the selection's computed styles:
// which sections it shows and which switchable sections are on. A key the
// page did not report counts as its neutral value.
namespace DesignStylePredicates {

// "display" is "flex" or "inline-flex".
bool usesFlex(const StringMap& styles);
// "display" lays out children as flex or grid items.
bool usesFlexOrGrid(const StringMap& styles);
// A visible background colour, or a transparent one under a background image.
bool hasFill(const StringMap& styles);
// Some side has a border width above 0, or the sides disagree.
bool hasBorder(const StringMap& styles);
bool hasShadow(const StringMap& styles);
// An element that holds other layers rather than text, an image or a
// replaced element.
bool isContainer(const DesignEditorSelection& selection);

} // namespace DesignStylePredicates

} // namespace morvex
