/*
 * Gives a benchmark its scratch folder, a check of the port and a polling wait.
 */
#include "bench/ApplicationStart.h"

#include "tests/app/RunningMorvex.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace morvex::bench {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const char* prefix) {
    // mkdtemp replaces the six X's in this string, which then holds the real path.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all reports failures here instead of throwing from the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

bool endpointPortIsFree() {
    if (!test::loopbackPortAccepts()) return true;
    std::fprintf(stderr, "something already listens on 127.0.0.1:7357\n");
    return false;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds longest,
             std::chrono::milliseconds interval) {
    auto deadline = std::chrono::steady_clock::now() + longest;
    // The condition is tested before the clock, so one already met succeeds even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace morvex::bench
