#pragma once

#include "document/CanvasRecords.h"

#include <cstdint>

namespace morvex {

// The format version this build writes; it reads every version up to it.
inline constexpr std::int64_t kDocumentFormatVersion = 1;

// The whole of one canvas document, in the one form it has wherever it travels:
// file, recovery copy, tab session, cloud and workspace payloads.
struct MorvexDocument {
    // As read; records made here carry the version this build writes.
    std::int64_t formatVersion = kDocumentFormatVersion;
    Uuid id;
    // False only when a reader had to invent the id because the file held none.
    bool hadPersistentID = true;
    std::string title;
    std::vector<CanvasNode> items;
    std::vector<CanvasComment> comments;
    std::optional<WorkspaceConnection> workspace;
    StringMap globals;
    BytesMap frameAssets;
    std::vector<CanvasPage> pages;
};

} // namespace morvex
