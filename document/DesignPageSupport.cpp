#include "document/DesignPageSupport.h"

#include "document/Utf8.h"

#include <cctype>
#include <vector>

namespace morvex {

namespace {

bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string titlePartID(std::string_view part) {
    std::string id;
    bool inRun = false;
    for (char c : part) {
        if (isAlnum(c)) {
            if (!inRun && !id.empty()) id.push_back('-');
            id.push_back(lower(c));
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return id;
}

} // namespace

std::string designPageStoryID(std::string_view storyTitle, std::string_view exportName) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= storyTitle.size()) {
        std::size_t slash = storyTitle.find('/', start);
        if (slash == std::string_view::npos) slash = storyTitle.size();
        std::string part = titlePartID(storyTitle.substr(start, slash - start));
        // An empty part ("Forms//Button") adds nothing rather than a double dash.
        if (!part.empty()) parts.push_back(std::move(part));
        start = slash + 1;
    }
    std::string id;
    for (const auto& part : parts) {
        if (!id.empty()) id.push_back('-');
        id += part;
    }

    std::string exportID;
    for (std::size_t i = 0; i < exportName.size(); ++i) {
        char c = exportName[i];
        bool capital = std::isupper(static_cast<unsigned char>(c)) != 0;
        if (capital && i > 0) {
            char previous = exportName[i - 1];
            if (std::islower(static_cast<unsigned char>(previous)) ||
                std::isdigit(static_cast<unsigned char>(previous)))
                exportID.push_back('-');
        }
        exportID.push_back(lower(c));
    }
    return id + "--" + exportID;
}

std::string designPagesHarnessStoryID() {
    return designPageStoryID(kDesignPagesHarnessTitle, kDesignPagesHarnessExport);
}

bool isSafeDesignPageSlug(std::string_view slug) {
    // NAME_MAX of the common Linux file systems.
    constexpr std::size_t kLongestFolderName = 255;
    if (slug.empty() || slug.size() > kLongestFolderName || !isValidUtf8(slug)) return false;
    for (char c : slug) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they
        // can never form a separator or a dot.
        bool allowed =
            (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte >= 0x80;
        if (!allowed) return false;
    }
    return true;
}

} // namespace morvex
