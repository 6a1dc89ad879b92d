#pragma once

#include "mcp/McpDocumentHost.h"
#include "mcp/McpError.h"
#include "platform/Uuid.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The answer of "documents_list": one entry per open document, in tab order,
// or only the one a text "documentId" names. `sessionDocumentID` marks the
// entry of the document the request acts on when it names none.
McpResult<std::string> listDocuments(const std::vector<std::shared_ptr<McpDocument>>& documents,
                                     const nlohmann::json& arguments,
                                     const std::optional<Uuid>& sessionDocumentID);

} // namespace morvex
