/*
 * Holds the desktop entry and the MIME description to the constants the application itself uses
 * for its document type, file pattern and link schemes. Both files are read as plain text from the
 * source tree and searched for exact strings, so a change made on one side alone fails here.
 */
#include "app/AppLinks.h"
#include "app/DocumentType.h"
#include "platform/AtomicFile.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace morvex;

namespace {

std::string contents(const char* path) {
    auto bytes = readFile(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or("");
}

// Takes the first line that starts with "key=", in whatever group it stands. A missing key gives
// an empty string, which then fails the caller's comparison.
std::string entry(const std::string& desktopFile, const std::string& key) {
    std::istringstream lines(desktopFile);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

// The installed files must name what the application handles, or the desktop
// never hands it a document or a link.
TEST(DesktopFilesTest, DeclareTheDocumentTypeAndBothLinkSchemes) {
    auto desktop = contents(morvex::test::sourcePath("resources/desktop/app.morvex.Morvex.desktop").c_str());
    EXPECT_EQ(entry(desktop, "Type"), "Application");
    EXPECT_EQ(entry(desktop, "Exec"), "morvex %U") << "files and links arrive as URIs";
    auto mimeTypes = entry(desktop, "MimeType");
    // The added semicolons make the search match whole entries: "a/b;c/d;" is searched as
    // ";a/b;c/d;", so ";c/d;" is found but ";/d;" is not. The list's last entry needs its closing
    // semicolon too.
    for (std::string handled :
         {std::string(kDocumentMimeType), "x-scheme-handler/" + std::string(AppLink::kWorkspaceScheme),
          "x-scheme-handler/" + std::string(AppLink::kAuthScheme)})
        EXPECT_NE((";" + mimeTypes).find(";" + handled + ";"), std::string::npos) << handled;

    auto mime = contents(morvex::test::sourcePath("resources/desktop/app.morvex.Morvex.xml").c_str());
    EXPECT_NE(mime.find("<mime-type type=\"" + std::string(kDocumentMimeType) + "\">"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"" + std::string(kDocumentPattern) + "\"/>"), std::string::npos);
}

} // namespace
