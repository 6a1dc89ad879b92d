#pragma once

#include "document/CanvasRecords.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace morvex {

// What a still of an item was made from, as one text: an image is shown
// only while the item's key still equals the key it was made for. Any change
// of the item's size, content, design edits, stylesheet, the canvas globals
// (components only) or the project folder changes it.
struct ThumbnailKeyParts {
    // The HTML frame's stylesheet as last seen; empty for other items.
    std::string_view stylesheet;
    // The canvas globals as sorted JSON; empty for HTML frames.
    std::string_view globals;
    // The project's Storybook folder; empty without a project.
    std::string_view projectRoot;
};

std::string thumbnailKey(const CanvasNode& item, const ThumbnailKeyParts& parts);

// The key and the stored picture's fingerprint together, from one writing of
// the item's content: a pass that finds a key changed needs both.
struct ThumbnailIdentity {
    std::string key;
    std::uint64_t pictureFingerprint = 0;
};
ThumbnailIdentity thumbnailIdentity(const CanvasNode& item, const ThumbnailKeyParts& parts);

// The canvas globals as sorted JSON, the form a key holds; empty if they cannot be written.
std::string thumbnailGlobalsText(const StringMap& globals);

// A size as a key writes it: the shortest text that reads back the same, a
// whole number with one decimal digit ("390.0").
std::string thumbnailKeyNumber(double value);

// What a picture kept on disk for an item shows: its content and design
// edits, as a hash that is the same in every run. A picture is found again
// only while the item still holds what it was taken of, so an undo, a
// replaced story or a file read from disk never brings back the picture of
// what the item showed before. Its size is left out: a resized item keeps
// its picture until it is taken again.
std::uint64_t storedPictureFingerprint(const CanvasNode& item);

} // namespace morvex
