#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Date.h"
#include "platform/Defaults.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// Frames changed outside the edit road (dragging, resizing, story sizing) are
// never autosaved. So that they survive closing the document unsaved, the
// frames of the selected page are kept per document file in the user's
// settings, and put back when the same file opens again unchanged.
struct GeometrySnapshot {
    Uuid documentID;
    // Of the document file when the frames were taken; none when the file
    // system could not tell.
    std::optional<Date> fileModificationDate;
    std::map<Uuid, CanvasRect> frames;
};

nlohmann::json toJson(const GeometrySnapshot& snapshot);
// None for anything that is not a whole snapshot with finite frames.
std::optional<GeometrySnapshot> geometrySnapshotFromJson(const nlohmann::json& value);

// "Morvex.geometry." followed by the Base64 of the file's standardised path.
std::string geometryMemoryKey(const std::filesystem::path& file);
// None when the file system cannot give it.
std::optional<Date> contentModificationDate(const std::filesystem::path& file);

// Keeps the frames of `items` for `file`, replacing whatever was kept for it.
// Stores nothing when a frame is not finite.
void persistGeometrySnapshot(const std::filesystem::path& file, const Uuid& documentID,
                             const std::vector<CanvasNode>& items, Defaults& defaults = Defaults::shared());
// The frames kept for `file` when they were taken of this document and the file
// has not been written since. Anything else kept for it (another document, an
// older file, an unreadable entry) is deleted. A current entry stays, so every
// later open of the unsaved file finds it again.
std::optional<GeometrySnapshot> currentGeometrySnapshot(const std::filesystem::path& file,
                                                        const Uuid& documentID,
                                                        Defaults& defaults = Defaults::shared());
// Moves `item` to its kept frame, with the size taken non-negative. Returns
// whether the snapshot held a frame for it.
bool applyGeometrySnapshot(const GeometrySnapshot& snapshot, CanvasNode& item);
// Once the file is written, or its content replaced from elsewhere, the kept
// frames describe nothing any more.
void forgetGeometrySnapshot(const std::filesystem::path& file, Defaults& defaults = Defaults::shared());

} // namespace morvex
