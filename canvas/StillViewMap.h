#pragma once

#include "platform/Uuid.h"

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>

namespace morvex {

class CanvasStillView;

// The stills of a page by item id: walked in id order, as the passes that
// hand web views back to the pools expect, and looked up by hash, since a
// pass over a large page looks up every item's still several times.
class StillViewMap {
  public:
    using Map = std::map<Uuid, std::shared_ptr<CanvasStillView>>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    iterator begin() { return m_stills.begin(); }
    iterator end() { return m_stills.end(); }
    const_iterator begin() const { return m_stills.begin(); }
    const_iterator end() const { return m_stills.end(); }
    std::size_t size() const { return m_stills.size(); }
    bool empty() const { return m_stills.empty(); }

    iterator find(const Uuid& id) {
        auto found = m_index.find(id);
        return found == m_index.end() ? m_stills.end() : found->second;
    }
    const_iterator find(const Uuid& id) const {
        auto found = m_index.find(id);
        return found == m_index.end() ? m_stills.end() : const_iterator(found->second);
    }
    bool contains(const Uuid& id) const { return m_index.contains(id); }
    const std::shared_ptr<CanvasStillView>& at(const Uuid& id) const { return m_index.at(id)->second; }

    std::shared_ptr<CanvasStillView>& operator[](const Uuid& id) {
        if (auto found = m_index.find(id); found != m_index.end()) return found->second->second;
        auto inserted = m_stills.emplace(id, nullptr).first;
        m_index.emplace(id, inserted);
        return inserted->second;
    }
    void emplace(const Uuid& id, std::shared_ptr<CanvasStillView> still) {
        if (m_index.contains(id)) return;
        m_index.emplace(id, m_stills.emplace(id, std::move(still)).first);
    }
    iterator erase(iterator at) {
        m_index.erase(at->first);
        return m_stills.erase(at);
    }
    std::size_t erase(const Uuid& id) {
        auto found = m_index.find(id);
        if (found == m_index.end()) return 0;
        m_stills.erase(found->second);
        m_index.erase(found);
        return 1;
    }
    void clear() {
        m_index.clear();
        m_stills.clear();
    }

  private:
    Map m_stills;
    std::unordered_map<Uuid, iterator> m_index;
};

} // namespace morvex
