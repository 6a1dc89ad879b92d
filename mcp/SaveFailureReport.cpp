/*
 * Turns the save failure a canvas model holds into a JSON object, with a null recoveryCopy when
 * the failure has no such path.
 */
#include "mcp/SaveFailureReport.h"

#include "document/CanvasModel.h"

namespace morvex {

std::optional<nlohmann::json> saveFailureReport(CanvasModel& model) {
    auto failure = model.saveFailure();
    if (!failure) return std::nullopt;
    return nlohmann::json{
        {"message", failure->error.message},
        {"survives", failure->survives},
        {"recoveryCopy", failure->recoveryCopy ? nlohmann::json(failure->recoveryCopy->string()) : nullptr}};
}

} // namespace morvex
