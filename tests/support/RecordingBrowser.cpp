#include "tests/support/RecordingBrowser.h"

#include <fstream>

namespace morvex::test {

namespace fs = std::filesystem;

RecordingBrowser::RecordingBrowser(const fs::path& home) : m_log(home / "opened-addresses.txt") {
    fs::path script = home / "record-address";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::path applications = home / ".local/share/applications";
    fs::create_directories(applications);
    // A path without spaces or quotes, so the Exec line needs no quoting.
    std::ofstream(applications / "morvex-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\n"
        << "Exec=" << script.string() << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/mimeapps.list") << "[Default Applications]\n"
                                                  << "x-scheme-handler/http=morvex-test-browser.desktop\n"
                                                  << "x-scheme-handler/https=morvex-test-browser.desktop\n";
}

std::vector<std::string> RecordingBrowser::opened() const {
    std::vector<std::string> lines;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace morvex::test
