/*
 * Swaps four environment variables for folders under a fresh temporary root and undoes it at the
 * end. The constructor saves each earlier value just before overwriting it; the destructor flushes
 * settings, restores the values, then deletes the root.
 */
#include "tests/support/TempHome.h"

#include "platform/Defaults.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace morvex::test {

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_root = pattern;
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", m_root},
        {"XDG_CONFIG_HOME", m_root / ".config"},
        {"XDG_DATA_HOME", m_root / ".local/share"},
        {"XDG_CACHE_HOME", m_root / ".cache"},
    };
    for (const auto& [name, folder] : folders) {
        const char* previous = std::getenv(name);
        // An empty optional marks a variable that was unset, so the destructor unsets it again.
        m_previous.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setenv(name, folder.c_str(), 1);
    }
}

TempHome::~TempHome() {
    // The application's settings are written on a worker: they land before
    // their folder goes, not in a folder made again after it.
    (void)Defaults::shared().flush();
    for (const auto& [name, value] : m_previous) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // With an error code, a failed delete does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

} // namespace morvex::test
