/*
 * Keeps a typed draft together with the owner, value and control it was typed against, and answers
 * it only when all three still match. A mismatch hides the draft but does not erase it.
 */
#include "store/InspectorDraftValue.h"

namespace morvex {

void InspectorDraftValue::edit(std::string text, std::optional<Uuid> owner, std::string sourceJSON,
                               std::string controlID, InspectorDraftSession* session) {
    // shared_from_this() needs this object to be held by a shared_ptr already.
    if (session) session->noteEdited(shared_from_this());
    m_owner = std::move(owner);
    m_sourceJSON = std::move(sourceJSON);
    m_controlID = std::move(controlID);
    m_text = std::move(text);
    // Called last, so a listener sees the new text with its new binding.
    if (onChange) onChange();
}

std::optional<std::string> InspectorDraftValue::shownText(const std::optional<Uuid>& owner,
                                                          std::string_view sourceJSON,
                                                          std::string_view controlID) const {
    if (!m_text || m_owner != owner || m_sourceJSON != sourceJSON || m_controlID != controlID)
        return std::nullopt;
    return m_text;
}

void InspectorDraftValue::discardDraft() {
    if (!m_text) return;
    m_text.reset();
    if (onChange) onChange();
}

} // namespace morvex
