#include "platform/UuidSet.h"

#include <gtest/gtest.h>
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

} // namespace
} // namespace morvex::test
