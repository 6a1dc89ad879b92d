#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <string>

namespace morvex {

// An item as its document file stores it, as compact JSON with sorted keys
// and "/" written as "\/": equal items give equal bytes, and any change of a
// stored field (title, frame, content, design edits, kind, page) changes them.
Result<std::string> encodedItem(const CanvasNode& item);

// The lower-case hexadecimal SHA-256 of the item's encoding, by which an
// agent tells whether an item changed between two answers.
Result<std::string> itemRevision(const CanvasNode& item);

} // namespace morvex
