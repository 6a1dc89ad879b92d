#pragma once

#include <filesystem>

namespace morvex::test {

// Points HOME and the XDG folders at a fresh temporary folder for the life of
// the object, so no test reads or writes the developer's own files.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return m_root; }

  private:
    std::filesystem::path m_root;
};

} // namespace morvex::test
