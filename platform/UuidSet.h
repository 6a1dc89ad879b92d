#pragma once

#include "platform/UuidMap.h"

#include <cstddef>

namespace morvex {

// A set of ids in one flat table, for the passes that look up every item of
// a page of many thousand.
class UuidSet {
  public:
    UuidSet() = default;
    template <typename Range> explicit UuidSet(const Range& ids) {
        reserve(std::size(ids));
        for (const auto& id : ids)
            insert(id);
    }

    // Room for `count` ids without growing.
    void reserve(std::size_t count) { m_ids.reserve(count); }
    // False when the id was already there.
    bool insert(const Uuid& id) { return m_ids.emplace(id, {}).second; }
    bool erase(const Uuid& id) { return m_ids.erase(id); }
    void clear() { m_ids.clear(); }
    bool contains(const Uuid& id) const { return m_ids.contains(id); }
    std::size_t size() const { return m_ids.size(); }
    bool empty() const { return m_ids.empty(); }
    // Every id, in no order.
    template <class Visit> void forEach(Visit&& visit) const {
        m_ids.forEach([&](const Uuid& id, const Present&) { visit(id); });
    }
    template <class Predicate> std::size_t eraseIf(Predicate&& erased) {
        return m_ids.eraseIf([&](const Uuid& id, const Present&) { return erased(id); });
    }

  private:
    struct Present {};
    UuidMap<Present> m_ids;
};

} // namespace morvex
