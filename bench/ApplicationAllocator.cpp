#include "platform/FreedMemoryReuse.h"

namespace {

// The benchmarks run with the allocator set as the application sets it in
// main, before anything is allocated.
[[maybe_unused]] const bool kAllocatorAsInTheApplication = [] {
    morvex::keepFreedMemoryForReuse();
    return true;
}();

} // namespace
