#include "platform/FreedMemoryReuse.h"

#include <malloc.h>

namespace morvex {

namespace {

// Every open and save of a large document allocates buffers of several
// megabytes (the file's text, its records, the text written) and frees them
// again. By default such blocks are mapped for each use and unmapped after,
// so every open and save faulted its memory in anew, and in some processes
// that doubled the time of a 10,000-item document's open and save. Blocks
// up to three times the document size limit now come from the heap (the most
// the allocator allows), and up to this much freed memory stays for the next.
constexpr int kLargestReusedBlock = 32 << 20;
constexpr int kKeptFreeMemory = 64 << 20;

} // namespace

void keepFreedMemoryForReuse() {
    // Where the allocator is not glibc's own (a sanitizer's), these do nothing.
    mallopt(M_MMAP_THRESHOLD, kLargestReusedBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

} // namespace morvex
