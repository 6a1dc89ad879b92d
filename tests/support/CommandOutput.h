#pragma once

#include <string>

namespace morvex::test {

// Runs `command` through the shell and returns what it wrote to standard
// output; `status` gets its wait status. Standard error passes through.
std::string commandOutput(const std::string& command, int& status);

} // namespace morvex::test
