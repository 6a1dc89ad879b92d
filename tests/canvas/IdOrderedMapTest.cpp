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

} // namespace
} // namespace morvex
