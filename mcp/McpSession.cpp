/*
 * Pairs a weak hold on a tab with the last document id read through it; pinning to null drops the
 * tab but keeps that id.
 */
#include "mcp/McpSession.h"

#include "document/CanvasModel.h"

namespace morvex {

McpSession::McpSession(std::shared_ptr<McpDocument> document) {
    pin(std::move(document));
}

void McpSession::pin(std::shared_ptr<McpDocument> document) {
    m_document = document;
    if (document) m_lastDocumentID = document->model().documentID();
}

std::optional<Uuid> McpSession::documentID() {
    if (auto document = m_document.lock()) m_lastDocumentID = document->model().documentID();
    return m_lastDocumentID;
}

} // namespace morvex
