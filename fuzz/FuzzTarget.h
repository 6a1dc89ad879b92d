#pragma once

#include <cstddef>
#include <cstdint>

// Every fuzz target defines this one entry point, the same one libFuzzer and
// AFL++'s driver call, so a target runs unchanged under our own driver (CI,
// sanitizer build) or a coverage-guided engine (long local runs).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
