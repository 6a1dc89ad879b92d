#include "tests/support/RecordingBrowser.h"

#include <fstream>

namespace morvex::test {

namespace fs = std::filesystem;

RecordingBrowser::RecordingBrowser(const fs::path& home, const std::vector<std::string>& fileTypes)
    : m_log(home / "opened-addresses.txt") {
    std::vector<std::string> types{"x-scheme-handler/http", "x-scheme-handler/https"};
    types.insert(types.end(), fileTypes.begin(), fileTypes.end());
    fs::path script = home / "record-address";
    // The unnamed stream closes with this statement, so the script is written out before it is
    // made executable.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::path applications = home / ".local/share/applications";
    fs::create_directories(applications);
    // A path without spaces or quotes, so the Exec line needs no quoting.
    std::ofstream desktop(applications / "morvex-test-browser.desktop");
    desktop << "[Desktop Entry]\nType=Application\nName=Test Browser\n"
            << "Exec=" << script.string() << " %u\nMimeType=";
    for (const auto& type : types)
        desktop << type << ";";
    desktop << "\n";
    fs::create_directories(home / ".config");
    std::ofstream defaults(home / ".config/mimeapps.list");
    defaults << "[Default Applications]\n";
    for (const auto& type : types)
        defaults << type << "=morvex-test-browser.desktop\n";
}

std::vector<std::string> RecordingBrowser::opened() const {
    std::vector<std::string> lines;
    // Until an address is opened there is no log, and the result is empty.
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace morvex::test
