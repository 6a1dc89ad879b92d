/*
 * Writes and reads whole files in binary mode, so line ends pass unchanged; writing replaces what
 * the file held before.
 */
#include "tests/support/TextFile.h"

#include <fstream>
#include <sstream>

namespace morvex::test {

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

} // namespace morvex::test
