#pragma once

#include "document/MorvexDocument.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvex {

// The document file and recovery copies are pretty; cloud, workspace and
// session payloads are compact. Keys are sorted in both.
enum class DocumentLayout { pretty, compact };

// Reads a document in any layout. Fails as a whole on the first value that
// breaks the format: there is never a partial document.
Result<MorvexDocument> decodeMorvexDocument(std::string_view bytes);
// The same, read in place (not copied first) when the string has room to
// spare after its text, as `readFile`'s have.
Result<MorvexDocument> decodeMorvexDocument(const std::string& bytes);
inline Result<MorvexDocument> decodeMorvexDocument(const char* bytes) {
    return decodeMorvexDocument(std::string_view(bytes));
}
// Fails, with nothing produced, when a number is not finite.
Result<std::string> encodeMorvexDocument(const MorvexDocument& document, DocumentLayout layout);

// The record forms, shared with the clipboard, the edit snapshot and sessions.
nlohmann::json toJson(const MorvexDocument& document);
nlohmann::json toJson(const CanvasNode& node);
nlohmann::json toJson(const CanvasNode::Content& content);
nlohmann::json toJson(const CanvasPage& page);
nlohmann::json toJson(const CanvasComment& comment);
nlohmann::json toJson(const WorkspaceConnection& connection);

Result<MorvexDocument> documentFromJson(const nlohmann::json& value);
Result<CanvasNode> canvasNodeFromJson(const nlohmann::json& value, const std::string& path = {});
Result<CanvasPage> canvasPageFromJson(const nlohmann::json& value, const std::string& path = {});
Result<CanvasComment> canvasCommentFromJson(const nlohmann::json& value, const std::string& path = {});
Result<WorkspaceConnection> workspaceConnectionFromJson(const nlohmann::json& value,
                                                        const std::string& path = {});

} // namespace morvex
