/*
 * Marks an answer as not durable when the model reports a loss; an answer that isn't an object
 * stays unchanged, since string keys throw on arrays.
 */
#include "mcp/DurabilityReport.h"

#include "document/CanvasModel.h"

namespace morvex {

void addDurability(nlohmann::json& answer, const CanvasModel& model) {
    auto loss = model.durabilityLoss();
    if (!loss || !answer.is_object()) return;
    answer["durable"] = false;
    answer["durability"] = {{"reason", loss->error.message}, {"survives", loss->survives}};
}

} // namespace morvex
