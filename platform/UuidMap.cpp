/*
 * Hashes an id by mixing its first eight bytes with a random seed, then folding in the last eight
 * and mixing again. The seed is drawn on first use and kept, so a hash holds only within one
 * process.
 */
#include "platform/UuidMap.h"

#include <cstring>

namespace morvex {
namespace {

std::uint64_t mixBits(std::uint64_t value) {
    value ^= value >> 31;
    value *= 0x7FB5D329728EA185ULL;
    value ^= value >> 27;
    value *= 0x81DADEF4BC2DD44DULL;
    return value ^ (value >> 33);
}

std::uint64_t processSeed() {
    static const std::uint64_t seed = [] {
        std::uint64_t value = 0;
        std::memcpy(&value, Uuid::random().bytes().data(), 8);
        return value;
    }();
    return seed;
}

} // namespace

std::uint64_t seededUuidHash(const Uuid& id) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    return mixBits(mixBits(a ^ processSeed()) ^ b);
}

} // namespace morvex
