#include "store/InspectorDraftSession.h"

#include <algorithm>
#include <utility>

namespace morvex {

void InspectorDraftSession::noteEdited(const std::shared_ptr<InspectorDraftControl>& control) {
    if (control) m_edited[control.get()] = control;
}

void InspectorDraftSession::noteClean(const InspectorDraftControl& control) {
    m_edited.erase(&control);
}

bool InspectorDraftSession::hasDrafts() const {
    return std::any_of(m_edited.begin(), m_edited.end(),
                       [](const auto& entry) { return !entry.second.expired(); });
}

void InspectorDraftSession::reset() {
    // Taken out first: a control may note itself clean while it drops its draft.
    auto edited = std::exchange(m_edited, {});
    for (const auto& [address, control] : edited)
        if (auto living = control.lock()) living->discardDraft();
}

} // namespace morvex
