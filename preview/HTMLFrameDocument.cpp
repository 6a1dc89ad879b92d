#include "preview/HTMLFrameDocument.h"

#include "platform/AtomicFile.h"
#include "preview/ContainedPath.h"

#include <algorithm>
#include <cctype>

namespace morvex {
namespace {

constexpr std::string_view kResetStyles =
    "*,*::before,*::after{box-sizing:border-box}html,body{margin:0;padding:0}";

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Style text cannot end its element early.
std::string styleText(std::string_view css) {
    std::string out(css);
    std::string lower = lowered(out);
    for (std::size_t at = lower.rfind("</style"); at != std::string::npos;
         at = at == 0 ? std::string::npos : lower.rfind("</style", at - 1))
        out.replace(at, 2, "<\\/");
    return out;
}

// The end of the first tag named `name` ("<head" then ">"), or npos.
std::size_t afterOpeningTag(const std::string& lowerHTML, std::string_view name) {
    std::size_t at = 0;
    while ((at = lowerHTML.find(name, at)) != std::string::npos) {
        std::size_t next = at + name.size();
        if (next < lowerHTML.size() &&
            (lowerHTML[next] == '>' || std::isspace(static_cast<unsigned char>(lowerHTML[next])))) {
            std::size_t close = lowerHTML.find('>', next);
            return close == std::string::npos ? std::string::npos : close + 1;
        }
        at = next;
    }
    return std::string::npos;
}

} // namespace

std::optional<std::string> readDesignSystemStylesheet(const std::filesystem::path& root,
                                                      std::string_view relativePath) {
    while (relativePath.starts_with("/") || relativePath.starts_with("./"))
        relativePath.remove_prefix(relativePath.starts_with("/") ? 1 : 2);
    auto file = containedPath(root, relativePath);
    if (!file) return std::nullopt;
    auto text = readFile(*file);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::string renderHTMLFrameDocument(const HTMLArtboardContent& content,
                                    const std::optional<std::string>& stylesheet) {
    std::string styles = "<style data-morvex-styles>" + std::string(kResetStyles) + "</style>";
    if (stylesheet) styles += "<style data-morvex-design-system>" + styleText(*stylesheet) + "</style>";

    const std::string& html = content.html;
    std::string lower = lowered(html);
    if (std::size_t head = afterOpeningTag(lower, "<head"); head != std::string::npos)
        return html.substr(0, head) + styles + html.substr(head);
    if (std::size_t root = afterOpeningTag(lower, "<html"); root != std::string::npos)
        return html.substr(0, root) + "<head>" + styles + "</head>" + html.substr(root);
    return "<!doctype html><html><head><meta charset=\"utf-8\">" + styles + "</head><body>" + html +
           "</body></html>";
}

} // namespace morvex
