#pragma once

#include "document/CanvasRecords.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace morvex {

// The payload of an item when it is of that kind, else null. The pointer
// lives as long as the item.
const StoryArtboardContent* storyContent(const CanvasNode& node);
const HTMLArtboardContent* htmlContent(const CanvasNode& node);
const LiveDesignPageContent* designPageContent(const CanvasNode& node);

// An item with a title bar, as opposed to a loose layer.
bool isFrame(const CanvasNode& node);
// A design page forked from a project component; every other design page is a design.
bool isLocalComponent(const CanvasNode& node);
// A story or a design page: an item whose preview renders project code.
bool isComponent(const CanvasNode& node);
// Items whose preview can report the size its content wants.
bool isStorySizeEligible(const CanvasNode& node);
// A frame showing a story, an HTML page or a design page takes new elements
// (images, frames, text) into its own page; a loose layer or a web page does not.
bool takesInsertedElements(const CanvasNode& node);

// Symbol names for lists and title bars; the views map them to icons.
std::string_view iconSymbol(const CanvasNode& node);
std::optional<std::string_view> secondaryIconSymbol(const CanvasNode& node);

// The globals a story preview is given: the canvas's, then the story's own on
// top, then the story's viewport unless one of them already set "viewport".
StringMap mergedGlobals(const StoryArtboardContent& story, const StringMap& canvasGlobals);

// The connection's Storybook folder: its relative path resolved against the
// repository root, lexically normalised.
std::filesystem::path storybookRootURL(const WorkspaceConnection& connection);

} // namespace morvex
