#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvex::test {

// The desktop's web browser for a test: installed under the temporary HOME as
// the default handler of http and https, and of files of `fileTypes` (content
// types such as "text/plain"), it only writes down each address it is asked
// to open. Make it after TempHome and before anything asks GIO for
// applications.
class RecordingBrowser {
  public:
    explicit RecordingBrowser(const std::filesystem::path& home,
                              const std::vector<std::string>& fileTypes = {});

    // The addresses opened so far, in order.
    std::vector<std::string> opened() const;

  private:
    std::filesystem::path m_log;
};

} // namespace morvex::test
