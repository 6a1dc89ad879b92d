#pragma once

#include "mcp/McpError.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Compact JSON with keys in sorted order and "/" unescaped: the text of
// every tool result and tool error.
Result<std::string> jsonText(const nlohmann::json& value);

// What an agent learns about a failed tool: code, message, tool, whether a
// retry can help, how to recover, the document and the item.
// `handlingDocumentID` is the document of the session (or of the tab active
// when a session-less request arrived); none when there is no such document.
nlohmann::json toolError(const McpError& error, std::string_view toolName, const nlohmann::json& arguments,
                         const std::optional<Uuid>& handlingDocumentID);

// Whether `toolCallResult` passes this successful text on unchanged as its
// one text block (it holds no picture to lift out).
bool answersAsOneTextBlock(std::string_view text);

// The "tools/call" result for a tool's outcome. A picture a tool returns under
// "imageBase64" travels as an image block, never inside the text.
nlohmann::ordered_json toolCallResult(const McpResult<std::string>& outcome, std::string_view toolName,
                                      const nlohmann::json& arguments,
                                      const std::optional<Uuid>& handlingDocumentID);

} // namespace morvex
