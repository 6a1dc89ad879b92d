#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex::test {

// Points HOME and the XDG folders at a fresh temporary folder for the life of
// the object, so no test reads or writes the developer's own files; the
// earlier values come back with its end, so a later test in the same
// process does not find its home deleted under it.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return m_root; }

  private:
    std::filesystem::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previous;
};

} // namespace morvex::test
