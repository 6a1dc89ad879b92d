#pragma once

#include "platform/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvex {

// A set of ids in one flat table, for the passes that look up every item of
// a page of many thousand: no allocation per id, and one probe of the table
// nearly always answers. Insertion and lookup only.
class UuidSet {
  public:
    UuidSet() = default;
    template <typename Range> explicit UuidSet(const Range& ids) {
        reserve(std::size(ids));
        for (const auto& id : ids)
            insert(id);
    }

    // Room for `count` ids without growing.
    void reserve(std::size_t count);
    // False when the id was already there.
    bool insert(const Uuid& id);
    bool contains(const Uuid& id) const;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

  private:
    struct Slot {
        Uuid id;
        bool used = false;
    };
    std::size_t slotOf(const Uuid& id) const;
    void growTo(std::size_t slots);

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

} // namespace morvex
