#pragma once

#include "document/DocumentReferences.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

// The stored forms of a document's cloud and workspace places, as the tab
// session and the cloud and workspace payloads carry them. Every key is required.
nlohmann::json toJson(const WorkspaceReference& reference);
nlohmann::json toJson(const CloudReference& reference);

Result<WorkspaceReference> workspaceReferenceFromJson(const nlohmann::json& value,
                                                      const std::string& path = {});
Result<CloudReference> cloudReferenceFromJson(const nlohmann::json& value, const std::string& path = {});

} // namespace morvex
