/*
 * Reads a shell command's standard output through a pipe until end of file, then closes the pipe
 * to collect the wait status.
 */
#include "tests/support/CommandOutput.h"

#include <array>
#include <cstdio>

namespace morvex::test {

std::string commandOutput(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    // With no pipe, `status` keeps the caller's value.
    if (!pipe) return output;
    std::array<char, 65536> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    status = ::pclose(pipe);
    return output;
}

} // namespace morvex::test
