#pragma once

#include "mcp/McpSession.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace morvex {

// The endpoint's sessions by id. Clients never end a session, so past the
// capacity one is forgotten for each new one, chosen so that a burst of new
// sessions never costs an agent at work its session: first the least
// recently used one that has been idle for a few minutes, else the least
// recently used one that never went past its handshake, else the least
// recently used of all. The session just opened is never the one forgotten.
class McpSessionTable {
  public:
    using Clock = std::chrono::steady_clock;
    // Used within this long: at work, kept while any other session is idle.
    static constexpr std::chrono::minutes kRecentUse{5};

    explicit McpSessionTable(std::size_t capacity) : m_capacity(capacity) {}

    void open(const std::string& id, std::shared_ptr<McpSession> session, Clock::time_point now);
    // The session, now counted as used; `pastHandshake` when the request
    // is more than the notification that ends the handshake. None when the
    // id is unknown or forgotten.
    std::shared_ptr<McpSession> use(const std::string& id, Clock::time_point now, bool pastHandshake);
    std::size_t size() const { return m_entries.size(); }

  private:
    struct Entry {
        std::shared_ptr<McpSession> session;
        Clock::time_point lastUse;
        bool pastHandshake = false;
        std::list<std::string>::iterator place;
    };

    void forgetOne(Clock::time_point now);
    void forget(std::list<std::string>& order);

    std::size_t m_capacity;
    std::unordered_map<std::string, Entry> m_entries;
    // Least recently used first: sessions that only shook hands, and the rest.
    std::list<std::string> m_handshakeOnly;
    std::list<std::string> m_pastHandshake;
};

} // namespace morvex
