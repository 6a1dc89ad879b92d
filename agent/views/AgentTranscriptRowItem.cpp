#include "agent/views/AgentTranscriptRowItem.h"

namespace morvex {

Glib::RefPtr<AgentTranscriptRowItem> AgentTranscriptRowItem::create(AgentTranscriptRow row) {
    return Glib::make_refptr_for_instance<AgentTranscriptRowItem>(new AgentTranscriptRowItem(std::move(row)));
}

void AgentTranscriptRowItem::setRow(AgentTranscriptRow row) {
    // What the person did in one turn's row does not carry over to another turn.
    bool sameTurn = row.kind == AgentTranscriptRow::Kind::turn &&
                    m_row.kind == AgentTranscriptRow::Kind::turn && row.turn.id() == m_row.turn.id();
    if (!sameTurn) {
        m_localState = {};
        m_measuredHeight.reset();
    }
    m_row = std::move(row);
}

} // namespace morvex
