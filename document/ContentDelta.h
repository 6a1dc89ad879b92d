#pragma once

#include "document/MorvexDocument.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The parts of a document that edits change, as a model holds them: held by
// reference, so telling what changed copies nothing that did not.
struct ContentView {
    const std::string& title;
    const std::vector<CanvasNode>& items;
    const std::vector<CanvasComment>& comments;
    const std::vector<CanvasPage>& pages;
    const StringMap& globals;
    const std::optional<WorkspaceConnection>& workspace;
};

// What changed from `recorded` to `now`, as one JSON object in the
// document's own record forms, or none when nothing did. `recorded` is
// brought up to `now` on the way, touching only what changed, so that the
// next change is told from this one. Items and comments are told apart by
// id: changed and new records are written whole, removed ones by id, and
// their order only when it is not what applying the rest gives.
std::optional<nlohmann::json> takeContentDelta(MorvexDocument& recorded, const ContentView& now);

// Applies what takeContentDelta made, reading every record as a document
// file's are read. A delta that does not read changes nothing.
Result<void> applyContentDelta(MorvexDocument& document, const nlohmann::json& delta);

} // namespace morvex
