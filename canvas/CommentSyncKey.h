#pragma once

#include "document/CanvasRecords.h"

#include <string>
#include <vector>

namespace morvex {

// What an item's comment pins show, as one comparable text: per comment its
// id, status, text and position, in order. Replies, elements and dates do
// not count. Texts are quoted, so no two different lists share a key.
std::string commentSyncKey(const std::vector<CanvasComment>& comments);

} // namespace morvex
