#include "preview/HTMLFrameDocument.h"

#include "platform/AtomicFile.h"
#include "platform/OutsidePaths.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>

namespace morvex {
namespace {

// A project's stylesheet larger than this is not read into every frame.
constexpr std::size_t kLargestStylesheet = 8 * 1024 * 1024;

constexpr std::string_view kResetRule = ":where(html,body){margin:0;width:100%;height:100%}";
constexpr std::string_view kDesignPageRules =
    ".design-page{min-height:100%;padding:32px;box-sizing:border-box}\n"
    ".design-page__header{display:flex;align-items:center;justify-content:space-between;gap:16px;margin-"
    "bottom:28px}\n"
    ".design-page__hero h1{font-size:40px;line-height:1.05;margin:0 0 12px;letter-spacing:-.03em}\n"
    ".design-page__hero p{margin:0 0 22px;max-width:36rem;opacity:.78}";

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Style text cannot end its element early: a project's stylesheet holding
// "</style>" would otherwise put the rest of it, scripts included, into the
// document.
std::string styleText(std::string_view css) {
    std::string out(css);
    std::string lower = lowered(out);
    for (std::size_t at = lower.rfind("</style"); at != std::string::npos;
         at = at == 0 ? std::string::npos : lower.rfind("</style", at - 1))
        out.replace(at, 2, "<\\/");
    return out;
}

// Marked as the application's own: the page editor leaves it out of the
// document an edit stores, or every showing would add it once more.
std::string styleBlock(std::string_view firstRules) {
    return "<style data-morvex-styles>\n" + std::string(firstRules) + "\n" + std::string(kDesignPageRules) +
           "\n</style>";
}

// Before the first "</head>", else after the first bare "<head>"; a
// document without either stays as it is.
std::string injectStyle(const std::string& block, std::string html) {
    std::string lower = lowered(html);
    if (std::size_t close = lower.find("</head>"); close != std::string::npos)
        return html.insert(close, block);
    if (std::size_t open = lower.find("<head>"); open != std::string::npos)
        return html.insert(open + std::string_view("<head>").size(), block);
    return html;
}

} // namespace

std::optional<std::string> readDesignSystemStylesheet(const std::filesystem::path& root,
                                                      std::string_view relativePath) {
    // A frame's page may come from anyone: only the project's own plain
    // files, never its hidden ones (".git", ".env") nor a FIFO that would hold the loop.
    auto file = confinedProjectFile(root, root, relativePath);
    if (!file) return std::nullopt;
    auto text = readRegularFile(*file, kLargestStylesheet);
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::string renderHTMLFrameDocument(const HTMLArtboardContent& content,
                                    const std::optional<std::string>& stylesheet) {
    std::string html(trimmed(content.html));
    bool stylesheetInUse = content.useDesignSystem && stylesheet && !stylesheet->empty();
    std::string block = styleBlock(stylesheetInUse ? styleText(*stylesheet) : std::string(kResetRule));
    if (lowered(html).find("<html") != std::string::npos) {
        if (content.useDesignSystem && stylesheet) return injectStyle(block, std::move(html));
        return html;
    }
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\" />\n  <meta "
           "name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n  " +
           block + "\n</head>\n<body>\n" + html + "\n</body>\n</html>";
}

} // namespace morvex
