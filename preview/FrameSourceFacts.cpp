/*
 * Checks a frame's markup against the disk and derives its export file name. References are
 * narrowed to asset addresses, each is resolved to a file, and those without one are counted.
 */
#include "preview/FrameSourceFacts.h"

#include "document/FrameDiagnostics.h"
#include "preview/FrameAssetRequest.h"
#include "preview/HTMLFrameDocument.h"

#include <glib.h>

namespace morvex {
namespace {

bool isAssetSchemeAddress(const std::string& reference) {
    // Text that GLib cannot parse as a URI is dropped before its scheme is looked at.
    if (!g_uri_is_valid(reference.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
    // Lower-cased by GLib, as a parsed scheme is.
    const char* scheme = g_uri_peek_scheme(reference.c_str());
    return scheme && std::string_view(scheme) == "morvex-asset";
}

} // namespace

std::size_t countMissingLinkedAssets(std::string_view html,
                                     const std::optional<std::filesystem::path>& repositoryRoot) {
    std::size_t missing = 0;
    for (const auto& reference : referencedAssetURLs(html)) {
        if (!isAssetSchemeAddress(reference)) continue;
        auto file = frameAssetFile(reference, repositoryRoot);
        // With an error code, exists() does not throw; a lookup that fails gives false and counts
        // as missing.
        std::error_code error;
        if (!file || !std::filesystem::exists(*file, error)) ++missing;
    }
    return missing;
}

bool isProjectStylesheetReadable(const std::optional<std::filesystem::path>& stylesheetRoot,
                                 std::string_view relativePath) {
    return stylesheetRoot && readDesignSystemStylesheet(*stylesheetRoot, relativePath);
}

FrameSourceFileFacts checkFrameSourceFiles(std::string_view html,
                                           const std::optional<std::filesystem::path>& repositoryRoot,
                                           const std::optional<std::filesystem::path>& stylesheetRoot,
                                           std::string_view stylesheetPath, bool checkStylesheet) {
    FrameSourceFileFacts facts;
    facts.missingAssets = countMissingLinkedAssets(html, repositoryRoot);
    facts.projectStylesheetReadable =
        checkStylesheet && isProjectStylesheetReadable(stylesheetRoot, stylesheetPath);
    return facts;
}

std::string portableExportFileName(std::string_view title) {
    std::string name;
    name.reserve(title.size() + 5);
    // "Home/Hero" becomes "Home-Hero.html". Going byte by byte is fine for UTF-8, where "/" never
    // occurs inside a longer character.
    for (char c : title)
        name += c == '/' ? '-' : c;
    return name + ".html";
}

} // namespace morvex
