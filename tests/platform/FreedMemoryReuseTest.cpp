/*
 * Checks through glibc's mallinfo2() that a large block comes from the heap and stays there once
 * freed.
 */
#include "platform/FreedMemoryReuse.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>

namespace morvex {
namespace {

TEST(FreedMemoryReuse, ABlockOfADocumentsSizeIsKeptForTheNextOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own rules";
#else
    keepFreedMemoryForReuse();
    // 12 MiB lies far above glibc's default threshold of 128 KiB, past which malloc maps a block
    // of its own.
    constexpr std::size_t kBlock = 12 << 20;
    const auto mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "not mapped for this use alone";
    std::free(block);
    EXPECT_GE(mallinfo2().fordblks, kBlock) << "kept free for the next block";
#endif
}

} // namespace
} // namespace morvex
