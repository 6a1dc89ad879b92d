#include "platform/UuidSet.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace morvex {

namespace {

// Kept at most half full, so a probe rarely walks past its first slot.
constexpr std::size_t kSlotsPerID = 2;
constexpr std::size_t kSmallestTable = 16;

std::uint64_t mixBits(std::uint64_t value) {
    value ^= value >> 31;
    value *= 0x7FB5D329728EA185ULL;
    value ^= value >> 27;
    value *= 0x81DADEF4BC2DD44DULL;
    return value ^ (value >> 33);
}

// Drawn once per process: ids in a file may be chosen to pile up in a table
// whose slots anyone could work out.
std::uint64_t processSeed() {
    static const std::uint64_t seed = [] {
        std::uint64_t value = 0;
        std::memcpy(&value, Uuid::random().bytes().data(), 8);
        return value;
    }();
    return seed;
}

} // namespace

void UuidSet::reserve(std::size_t count) {
    std::size_t wanted = std::bit_ceil(std::max(kSmallestTable, count * kSlotsPerID));
    if (wanted > m_slots.size()) growTo(wanted);
}

bool UuidSet::insert(const Uuid& id) {
    if ((m_size + 1) * kSlotsPerID > m_slots.size()) growTo(std::max(kSmallestTable, m_slots.size() * 2));
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = slotOf(id);; slot = (slot + 1) & mask) {
        Slot& entry = m_slots[slot];
        if (!entry.used) {
            entry = {id, true};
            ++m_size;
            return true;
        }
        if (entry.id == id) return false;
    }
}

bool UuidSet::contains(const Uuid& id) const {
    if (m_size == 0) return false;
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = slotOf(id);; slot = (slot + 1) & mask) {
        const Slot& entry = m_slots[slot];
        if (!entry.used) return false;
        if (entry.id == id) return true;
    }
}

std::size_t UuidSet::slotOf(const Uuid& id) const {
    // Every bit of the id reaches the slot: ids from a file need not be
    // random, and ids alike but for a few bits must not share one.
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    return static_cast<std::size_t>(mixBits(mixBits(a ^ processSeed()) ^ b)) & (m_slots.size() - 1);
}

void UuidSet::growTo(std::size_t slots) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(slots, Slot{});
    m_size = 0;
    for (const auto& entry : old)
        if (entry.used) insert(entry.id);
}

} // namespace morvex
