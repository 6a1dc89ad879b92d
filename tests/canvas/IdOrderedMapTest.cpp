#include "canvas/IdOrderedMap.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace morvex {
namespace {

std::vector<Uuid> walk(const IdOrderedMap<std::string>& map) {
    std::vector<Uuid> ids;
    for (const auto& [id, value] : map)
        ids.push_back(id);
    return ids;
}

// The index points into the map's own entries; a copy, or a map assigned
// from one, must find and erase its own, and survive the original.
TEST(IdOrderedMapTest, WalksInIdOrderAndACopyLooksUpItsOwnEntries) {
    std::vector<Uuid> ids = {Uuid::random(), Uuid::random(), Uuid::random()};
    auto copied = std::make_unique<IdOrderedMap<std::string>>();
    for (const auto& id : ids)
        (*copied)[id] = id.toString();
    std::vector<Uuid> sorted = ids;
    std::ranges::sort(sorted);
    EXPECT_EQ(walk(*copied), sorted);

    IdOrderedMap<std::string> copy(*copied);
    IdOrderedMap<std::string> assigned;
    assigned = *copied;
    copied.reset();
    for (auto* map : {&copy, &assigned}) {
        ASSERT_NE(map->find(ids[1]), map->end());
        map->find(ids[1])->second = "changed";
        EXPECT_EQ(map->at(ids[1]), "changed");
        EXPECT_EQ(map->erase(ids[0]), 1u);
        EXPECT_FALSE(map->contains(ids[0]));
        EXPECT_EQ(map->size(), 2u);
    }

    IdOrderedMap<std::string> moved(std::move(copy));
    EXPECT_EQ(moved.at(ids[1]), "changed");
    EXPECT_EQ(moved.erase(ids[2]), 1u);
    EXPECT_EQ(walk(moved), std::vector<Uuid>{ids[1]});
}

// Entries put in together land among those already there, in id order,
// and an id already held, or given twice, keeps its first value.
TEST(IdOrderedMapTest, ManyEntriesAtOnceJoinTheOnesThereInIdOrder) {
    IdOrderedMap<std::string> map;
    std::vector<Uuid> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(Uuid::random());
    for (std::size_t i = 0; i < ids.size(); i += 3)
        map[ids[i]] = "there";
    std::vector<std::pair<Uuid, std::string>> batch;
    for (const auto& id : ids)
        batch.emplace_back(id, "new");
    batch.emplace_back(ids[1], "again");
    map.emplaceMany(std::move(batch));

    std::vector<Uuid> sorted = ids;
    std::ranges::sort(sorted);
    EXPECT_EQ(walk(map), sorted);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_NE(map.find(ids[i]), map.end());
        EXPECT_EQ(map.at(ids[i]), i % 3 == 0 ? "there" : "new");
    }
    EXPECT_EQ(map.erase(ids[5]), 1u);
    EXPECT_EQ(map.size(), ids.size() - 1);
}

} // namespace
} // namespace morvex
