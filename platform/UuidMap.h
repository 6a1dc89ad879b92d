#pragma once

#include "platform/Uuid.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace morvex {

// Where an id's probe starts: every bit of the id reaches it, mixed with a
// seed drawn once per process, since ids in a file need not be random and
// may be chosen to pile up in one place.
std::uint64_t seededUuidHash(const Uuid& id);

// Ids to values in one flat table, for the passes that look up every item
// of a page of many thousand: no allocation per entry, and one probe of the
// table nearly always answers. Kept at most half full and probed linearly;
// an erased entry's followers shift back, so no probe ever walks a grave.
// Values move when the table grows or an entry is erased: a pointer that
// `find` gave holds only until the next insertion or erasure.
template <class Value> class UuidMap {
  public:
    void reserve(std::size_t count) {
        std::size_t wanted = std::bit_ceil(std::max(kSmallestTable, count * kSlotsPerEntry));
        if (wanted > m_slots.size()) growTo(wanted);
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() {
        m_slots.clear();
        m_size = 0;
    }

    Value* find(const Uuid& id) {
        std::size_t slot = slotHolding(id);
        return slot == kNone ? nullptr : &m_slots[slot].value;
    }
    const Value* find(const Uuid& id) const {
        std::size_t slot = slotHolding(id);
        return slot == kNone ? nullptr : &m_slots[slot].value;
    }
    bool contains(const Uuid& id) const { return slotHolding(id) != kNone; }

    // The entry for the id, made from `value` only when there was none; and
    // whether it was made.
    std::pair<Value*, bool> emplace(const Uuid& id, Value value) {
        if ((m_size + 1) * kSlotsPerEntry > m_slots.size())
            growTo(std::max(kSmallestTable, m_slots.size() * 2));
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = homeOf(id);; slot = (slot + 1) & mask) {
            Slot& entry = m_slots[slot];
            if (!entry.used) {
                entry.id = id;
                entry.value = std::move(value);
                entry.used = true;
                ++m_size;
                return {&entry.value, true};
            }
            if (entry.id == id) return {&entry.value, false};
        }
    }

    bool erase(const Uuid& id) {
        std::size_t hole = slotHolding(id);
        if (hole == kNone) return false;
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; m_slots[next].used; next = (next + 1) & mask) {
            // An entry moves back into the hole unless its probe starts
            // after the hole, where a lookup would no longer pass the hole.
            std::size_t home = homeOf(m_slots[next].id);
            bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (homeBetween) continue;
            m_slots[hole].id = m_slots[next].id;
            m_slots[hole].value = std::move(m_slots[next].value);
            hole = next;
        }
        m_slots[hole] = Slot{};
        --m_size;
        return true;
    }

    // Every entry, in no order.
    template <class Visit> void forEach(Visit&& visit) const {
        for (const auto& slot : m_slots)
            if (slot.used) visit(slot.id, slot.value);
    }
    template <class Predicate> std::size_t eraseIf(Predicate&& erased) {
        std::vector<Uuid> doomed;
        forEach([&](const Uuid& id, const Value& value) {
            if (erased(id, value)) doomed.push_back(id);
        });
        for (const auto& id : doomed)
            erase(id);
        return doomed.size();
    }

  private:
    static constexpr std::size_t kSlotsPerEntry = 2;
    static constexpr std::size_t kSmallestTable = 16;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct Slot {
        Uuid id;
        Value value{};
        bool used = false;
    };

    std::size_t homeOf(const Uuid& id) const {
        return static_cast<std::size_t>(seededUuidHash(id)) & (m_slots.size() - 1);
    }
    std::size_t slotHolding(const Uuid& id) const {
        if (m_size == 0) return kNone;
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = homeOf(id);; slot = (slot + 1) & mask) {
            const Slot& entry = m_slots[slot];
            if (!entry.used) return kNone;
            if (entry.id == id) return slot;
        }
    }
    void growTo(std::size_t slots) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.clear();
        m_slots.resize(slots);
        m_size = 0;
        for (auto& entry : old)
            if (entry.used) emplace(entry.id, std::move(entry.value));
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

} // namespace morvex
