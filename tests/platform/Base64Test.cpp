/*
 * Checks the Base64 codec in both directions over texts with no, one and two padding signs, and
 * checks that malformed text is refused.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

using namespace morvex;

TEST(Base64, RoundTripsEveryPaddingLength) {
    struct Case {
        // A std::string, since the last case starts with a NUL byte.
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), c.bytes);
    }
}

TEST(Base64, StrictDecodingRefusesMalformedText) {
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "=Zm9"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64Decode(bad));
    }
}
