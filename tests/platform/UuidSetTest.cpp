/*
 * Checks UuidSet and UuidMap by running the same operations on them and on the standard ordered
 * containers, then comparing every answer. The first test covers inserting and looking up, with
 * ids chosen to look alike; the second mixes inserts with erases over many steps and ends with
 * bulk erasing and clearing.
 */
#include "platform/UuidSet.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace morvex::test {
namespace {

Uuid idWithBytes(std::uint8_t first, std::uint8_t last) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = first;
    bytes[15] = last;
    return Uuid(bytes);
}

TEST(UuidSetTest, AnswersAsAnOrderedSetDoesForRandomAlikeAndEmptyIds) {
    std::vector<Uuid> ids;
    for (int i = 0; i < 5000; ++i)
        ids.push_back(Uuid::random());
    // Ids a file may hold: alike but for one byte at either end, and none at all.
    for (int i = 0; i < 256; ++i) {
        // These land on even indexes and the next line's on odd ones, so the loop below, which
        // takes every second id, inserts only the first kind. The others serve as near misses that
        // must not be found, except for i = 0, where both are the all-zero id.
        ids.push_back(idWithBytes(0, static_cast<std::uint8_t>(i)));
        ids.push_back(idWithBytes(static_cast<std::uint8_t>(i), 0));
    }
    UuidSet set;
    std::set<Uuid> expected;
    for (std::size_t i = 0; i < ids.size(); i += 2) {
        EXPECT_EQ(set.insert(ids[i]), expected.insert(ids[i]).second);
        EXPECT_FALSE(set.insert(ids[i])) << "an id goes in once";
    }
    EXPECT_EQ(set.size(), expected.size());
    for (const auto& id : ids)
        EXPECT_EQ(set.contains(id), expected.contains(id)) << id.toString();

    UuidSet reserved(expected);
    EXPECT_EQ(reserved.size(), expected.size());
    EXPECT_TRUE(reserved.contains(Uuid()));
    EXPECT_FALSE(UuidSet().contains(Uuid())) << "an empty set holds not even the empty id";
}

// Erasing shifts the entries after it back; one shifted wrongly is lost to
// every later lookup, so each step is checked against an ordered map.
TEST(UuidSetTest, EntriesStayFoundAndKeepTheirValuesThroughEraseAndGrowth) {
    std::vector<Uuid> ids;
    for (int i = 0; i < 3000; ++i)
        ids.push_back(Uuid::random());
    // The fixed seed repeats the order of picks and actions from run to run, though the ids
    // themselves differ.
    std::mt19937 random(7);
    UuidMap<int> table;
    std::map<Uuid, int> expected;
    for (int step = 0; step < 40'000; ++step) {
        const Uuid& id = ids[random() % ids.size()];
        if (random() % 3 == 0) {
            EXPECT_EQ(table.erase(id), expected.erase(id) == 1);
        } else {
            // Adding an id that is already there keeps the old value and points to it: one added
            // at step 10 and again at step 25 still holds 10.
            auto [value, made] = table.emplace(id, step);
            auto [place, inserted] = expected.emplace(id, step);
            EXPECT_EQ(made, inserted);
            EXPECT_EQ(*value, place->second);
        }
        // A full sweep over all 3000 ids is slow, so it is done at 11 of the 40,000 steps, the
        // last one included.
        if (step % 4000 == 0 || step == 39'999) {
            ASSERT_EQ(table.size(), expected.size());
            for (const auto& each : ids) {
                auto found = expected.find(each);
                const int* value = table.find(each);
                ASSERT_EQ(value != nullptr, found != expected.end()) << "step " << step;
                if (value) {
                    EXPECT_EQ(*value, found->second);
                }
            }
        }
    }

    UuidSet set(ids);
    std::size_t odd = set.eraseIf([](const Uuid& id) { return id.bytes()[0] % 2 == 1; });
    std::size_t kept = 0;
    set.forEach([&](const Uuid& id) {
        EXPECT_EQ(id.bytes()[0] % 2, 0);
        ++kept;
    });
    // What was erased and what is left must add up to all the ids, so eraseIf neither skips nor
    // counts an entry twice.
    EXPECT_EQ(kept + odd, ids.size());
    EXPECT_EQ(set.size(), kept);
    set.clear();
    EXPECT_FALSE(set.contains(ids.front()));
}

} // namespace
} // namespace morvex::test
