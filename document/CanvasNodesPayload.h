#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Canvas items on the clipboard: a compact JSON array of items in the same
// form a document file stores them, under a type of our own, so any tab of
// any window can paste them.
struct CanvasNodesPayload {
    static constexpr std::string_view kType = "app.morvex.canvas-nodes";
    // Anything larger is refused unread: a clipboard is outside input.
    static constexpr std::size_t kMaximumBytes = 32 * 1024 * 1024;
    // Far deeper than any item goes; deeper text is refused before parsing,
    // which would otherwise spend seconds on a few megabytes of brackets.
    static constexpr std::size_t kMaximumDepth = 128;
    // Larger payloads take longer than a frame to read, so they are read off the main thread.
    static constexpr std::size_t kMainThreadBytes = 512 * 1024;

    // Fails only for an item the file form cannot hold (a non-finite number).
    static Result<std::string> encode(const std::vector<CanvasNode>& items);
    // Read by the document reader's own item reader, so a pasted item obeys
    // every refusal an item in a file does; all items or none.
    static Result<std::vector<CanvasNode>> decode(std::string_view bytes);
};

} // namespace morvex
