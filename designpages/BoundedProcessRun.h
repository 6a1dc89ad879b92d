#pragma once

#include "platform/ProcessRunner.h"

#include <cstddef>
#include <string>

namespace morvex {

// One child fed `standardInput` and read back under two bounds: when the
// request's time-out passes or standard output grows past `outputLimit`
// bytes, the child and everything it started are killed. Standard error is
// discarded. Blocks its thread until the child has ended: for workers only.
struct BoundedProcessInput {
    ProcessRequest request;
    std::string standardInput;
    std::size_t outputLimit = 1024 * 1024;
};

struct BoundedProcessOutput {
    // None when the child ended by a signal or was killed.
    std::optional<int> exitStatus;
    bool timedOut = false;
    bool outputTooLarge = false;
    std::string standardOutput;
};

// A child that cannot be started gives an error; one that fails gives its output.
Result<BoundedProcessOutput> runBoundedProcess(BoundedProcessInput input);

} // namespace morvex
