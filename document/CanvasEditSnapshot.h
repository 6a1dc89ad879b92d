#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The undoable content of a canvas: every item of every page, the comments,
// the canvas globals and the page list. A value: it never changes after it is
// taken, so undo can put it back and the edit road can tell whether an edit
// changed anything.
struct CanvasEditSnapshot {
    std::vector<CanvasNode> nodes;
    std::vector<CanvasComment> comments;
    StringMap globals;
    std::vector<CanvasPage> pages{CanvasPage::initial()};

    // Equal when the compact sorted-keys encodings are byte-equal, so every
    // stored field takes part, maps compare by their entries and lists by
    // order. A snapshot that cannot be encoded equals nothing, itself included.
    friend bool operator==(const CanvasEditSnapshot& lhs, const CanvasEditSnapshot& rhs);
};

nlohmann::json toJson(const CanvasEditSnapshot& snapshot);
// All four keys are required; the elements read as their document forms do.
Result<CanvasEditSnapshot> canvasEditSnapshotFromJson(const nlohmann::json& value);

// Compact with sorted keys: the form equality compares. Fails on a non-finite number.
Result<std::string> encodeCanvasEditSnapshot(const CanvasEditSnapshot& snapshot);
Result<CanvasEditSnapshot> decodeCanvasEditSnapshot(std::string_view bytes);

} // namespace morvex
