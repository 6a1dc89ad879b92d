/*
 * Pins down the text form, the randomness and the ordering of Uuid. Parsing takes hex digits in
 * either case but only the 36-character hyphenated layout, and writing gives upper case, so text
 * and value convert back and forth without loss.
 */
#include "platform/Uuid.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace morvex;

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    auto id = Uuid::parse("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->toString(), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    EXPECT_EQ(Uuid::parse("0A1B2C3D-4E5F-6789-ABCD-EF0123456789"), id);
}

TEST(Uuid, RefusesAnythingButTheCanonicalForm) {
    // Several of these have the right length and fail on one character alone: a hyphen one place
    // early, an underscore, a g or z, or a byte outside ASCII.
    for (const char* bad : {"", "0a1b2c3d4e5f6789abcdef0123456789", "0a1b2c3d-4e5f-6789-abcd-ef012345678",
                            "0a1b2c3d-4e5f-6789-abcd-ef01234567890", "0a1b2c3d-4e5f-6789-abcd_ef0123456789",
                            "0a1b2c3-d4e5f-6789-abcd-ef0123456789", "0g1b2c3d-4e5f-6789-abcd-ef0123456789",
                            "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}", "0a1b2c3d-4e5f-6789-abcd-ef012345678z",
                            "0a1b2c3d-4e5f-6789-abcd-ef012345678\xff"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Uuid::parse(bad));
    }
}

TEST(Uuid, RandomIdsAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 100; ++i) {
        Uuid id = Uuid::random();
        // The version digit opens the third group: 8 digits, a hyphen, 4 digits and a hyphen put
        // it at index 14.
        EXPECT_EQ(id.toString()[14], '4');
        EXPECT_TRUE(seen.insert(id).second);
        EXPECT_EQ(Uuid::parse(id.toString()), id);
    }
}

TEST(Uuid, OrdersAsItsTextSorts) {
    std::vector<Uuid> ids;
    for (int index = 0; index < 200; ++index)
        ids.push_back(Uuid::random());
    ids.push_back(*Uuid::parse("00000000-0000-0000-0000-000000000001"));
    ids.push_back(*Uuid::parse("00000000-0000-0001-0000-000000000000"));
    ids.push_back(*Uuid::parse("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"));
    // The fixed ids sit at 200 to 202. The second outranks the first because its set bit comes in
    // an earlier byte, and the all-F id would sort too low if bytes were compared as signed.
    for (const auto& a : ids)
        for (const auto& b : {ids[0], ids[200], ids[201], ids[202]}) {
            EXPECT_EQ(a < b, a.toString() < b.toString()) << a.toString() << " " << b.toString();
            EXPECT_EQ(a == b, a.toString() == b.toString());
        }
}
