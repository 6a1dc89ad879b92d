/*
 * Files each session id twice, as a key of the map and as a node in one of two lists ordered by
 * use, so the two must change together. An entry holds the iterator to its node, which lets a use
 * move it without a search.
 */
#include "mcp/McpSessionTable.h"

namespace morvex {

void McpSessionTable::open(const std::string& id, std::shared_ptr<McpSession> session,
                           Clock::time_point now) {
    if (m_entries.contains(id)) return;
    m_handshakeOnly.push_back(id);
    m_entries.emplace(id, Entry{std::move(session), now, false, std::prev(m_handshakeOnly.end())});
    while (m_entries.size() > m_capacity)
        forgetOne(now);
}

std::shared_ptr<McpSession> McpSessionTable::use(const std::string& id, Clock::time_point now,
                                                 bool pastHandshake) {
    auto found = m_entries.find(id);
    if (found == m_entries.end()) return nullptr;
    Entry& entry = found->second;
    auto& from = entry.pastHandshake ? m_pastHandshake : m_handshakeOnly;
    entry.pastHandshake = entry.pastHandshake || pastHandshake;
    auto& to = entry.pastHandshake ? m_pastHandshake : m_handshakeOnly;
    // splice relinks the node, even within one list, and keeps place valid; the back is the most
    // recently used.
    to.splice(to.end(), from, entry.place);
    entry.lastUse = now;
    return entry.session;
}

void McpSessionTable::forgetOne(Clock::time_point now) {
    // The newest session is the last that only shook hands; it stays.
    bool handshakeCandidate = m_handshakeOnly.size() > 1;
    bool pastCandidate = !m_pastHandshake.empty();
    auto lastUse = [&](const std::list<std::string>& order) { return m_entries.at(order.front()).lastUse; };
    auto idle = [&](const std::list<std::string>& order) { return now - lastUse(order) >= kRecentUse; };
    bool handshakeFirst =
        handshakeCandidate && (!pastCandidate || lastUse(m_handshakeOnly) <= lastUse(m_pastHandshake));
    // With the oldest handshake-only session idle for 1 minute and the oldest other one for 6, the
    // other goes; with 1 and 2, neither is idle long enough and the handshake-only one goes.
    if (handshakeFirst && idle(m_handshakeOnly)) return forget(m_handshakeOnly);
    if (pastCandidate && !handshakeFirst && idle(m_pastHandshake)) return forget(m_pastHandshake);
    if (handshakeCandidate) return forget(m_handshakeOnly);
    if (pastCandidate) return forget(m_pastHandshake);
    // Only the newest is left, past a capacity of none.
    forget(m_handshakeOnly);
}

void McpSessionTable::forget(std::list<std::string>& order) {
    // The map goes first: its key is read from the node that pop_front destroys.
    m_entries.erase(order.front());
    order.pop_front();
}

} // namespace morvex
