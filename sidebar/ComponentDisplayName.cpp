/*
 * Walks the title from its end, dropping empty segments: "Forms/Button/" first gives "", is cut to
 * "Forms/Button" and then gives "Button".
 */
#include "sidebar/ComponentDisplayName.h"

namespace morvex {

std::string componentDisplayName(std::string_view title) {
    std::string_view rest = title;
    while (!rest.empty()) {
        auto slash = rest.rfind('/');
        auto segment = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (!segment.empty()) return std::string(segment);
        rest = rest.substr(0, slash);
    }
    return std::string(title);
}

} // namespace morvex
