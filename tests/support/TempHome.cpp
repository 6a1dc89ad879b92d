#include "tests/support/TempHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace morvex::test {

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_root = pattern;
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root / ".cache").c_str(), 1);
}

TempHome::~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

} // namespace morvex::test
