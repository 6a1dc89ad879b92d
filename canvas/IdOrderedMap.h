#pragma once

#include "platform/Uuid.h"
#include "platform/UuidMap.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace morvex {

class CanvasStillView;

// What the canvas keeps per item of a page: walked in id order, as the passes
// that hand web views back to the pools expect, and looked up by hash, since
// a pass over a large page looks up every item several times.
template <class Value> class IdOrderedMap {
  public:
    using Map = std::map<Uuid, Value>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    IdOrderedMap() = default;
    // The index points into its own entries: a copy indexes the copied ones.
    IdOrderedMap(const IdOrderedMap& other) : m_entries(other.m_entries) { reindex(); }
    IdOrderedMap& operator=(const IdOrderedMap& other) {
        if (this != &other) {
            m_entries = other.m_entries;
            reindex();
        }
        return *this;
    }
    // A moved map's nodes, and so the iterators into them, move with it.
    IdOrderedMap(IdOrderedMap&&) noexcept = default;
    IdOrderedMap& operator=(IdOrderedMap&&) noexcept = default;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    iterator find(const Uuid& id) {
        const iterator* found = m_index.find(id);
        return found ? *found : m_entries.end();
    }
    const_iterator find(const Uuid& id) const {
        const iterator* found = m_index.find(id);
        return found ? const_iterator(*found) : m_entries.end();
    }
    bool contains(const Uuid& id) const { return m_index.contains(id); }
    const Value& at(const Uuid& id) const { return indexed(id)->second; }
    Value& at(const Uuid& id) { return indexed(id)->second; }

    Value& operator[](const Uuid& id) {
        if (const iterator* found = m_index.find(id)) return (*found)->second;
        auto inserted = m_entries.emplace(id, Value()).first;
        m_index.emplace(id, inserted);
        return inserted->second;
    }
    void emplace(const Uuid& id, Value value) {
        if (m_index.contains(id)) return;
        m_index.emplace(id, m_entries.emplace(id, std::move(value)).first);
    }
    // Many entries at once, each kept only if its id is new. Sorted first,
    // each goes in just after the one before: a map filled from empty makes
    // no search per entry, where one by one each would descend the tree.
    void emplaceMany(std::vector<std::pair<Uuid, Value>> entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_index.reserve(m_index.size() + entries.size());
        auto hint = m_entries.end();
        for (auto& [id, value] : entries) {
            if (m_index.contains(id)) continue;
            auto at = m_entries.emplace_hint(hint, id, std::move(value));
            m_index.emplace(id, at);
            hint = std::next(at);
        }
    }
    iterator erase(iterator at) {
        m_index.erase(at->first);
        return m_entries.erase(at);
    }
    std::size_t erase(const Uuid& id) {
        const iterator* found = m_index.find(id);
        if (!found) return 0;
        m_entries.erase(*found);
        m_index.erase(id);
        return 1;
    }
    void clear() {
        m_index.clear();
        m_entries.clear();
    }

  private:
    iterator indexed(const Uuid& id) const {
        const iterator* found = m_index.find(id);
        if (!found) throw std::out_of_range("no entry for the id");
        return *found;
    }
    void reindex() {
        m_index.clear();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
            m_index.emplace(entry->first, entry);
    }

    Map m_entries;
    UuidMap<iterator> m_index;
};

using StillViewMap = IdOrderedMap<std::shared_ptr<CanvasStillView>>;

} // namespace morvex
