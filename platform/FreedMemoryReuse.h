#pragma once

namespace morvex {

// Sets the allocator to keep freed memory for reuse rather than hand blocks
// of a few megabytes back to the system at once. Call once, first thing in
// main, before any other thread starts.
void keepFreedMemoryForReuse();

} // namespace morvex
