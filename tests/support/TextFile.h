#pragma once

#include <filesystem>
#include <string>

namespace morvex::test {

// Writes `text` as the whole of `file`, making its folder first.
void writeText(const std::filesystem::path& file, const std::string& text);
// The whole of `file`; empty when it cannot be read.
std::string readText(const std::filesystem::path& file);

} // namespace morvex::test
