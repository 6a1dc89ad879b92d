/*
 * Collects the arguments that are not options; atoi turns text without leading digits into 0.
 */
#include "bench/BenchArguments.h"

#include <cstdlib>

namespace morvex::bench {

std::vector<int> numberArguments(int argc, char** argv) {
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') numbers.push_back(std::atoi(argv[i]));
    return numbers;
}

} // namespace morvex::bench
