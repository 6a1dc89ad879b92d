#pragma once

#include <nlohmann/json.hpp>

namespace morvex {

class CanvasModel;

// Tells an agent, inside an answer about a document or an edit of it, that
// what it changed lives only in this window while the document's edit
// journal cannot be written: "durable" false and "durability" with the
// "reason" and what "survives". An answer is left as it is while edits are
// durable.
void addDurability(nlohmann::json& answer, const CanvasModel& model);

} // namespace morvex
