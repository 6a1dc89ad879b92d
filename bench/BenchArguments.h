#pragma once

#include <vector>

namespace morvex::bench {

// The numbers a benchmark was given, in order; options (arguments that start
// with "-") are passed over, so a runner's own flags do not shift them.
std::vector<int> numberArguments(int argc, char** argv);

} // namespace morvex::bench
