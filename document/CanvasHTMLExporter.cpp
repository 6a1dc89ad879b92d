/*
 * Selected nodes are gathered in list order and turned into page text without being rendered. A
 * lone HTML node leaves early with its own markup, untouched by the wrapper page. Otherwise one
 * pass measures the common bounds and refuses non-HTML nodes, and a second writes an iframe per
 * node from those finished bounds. An empty selection passes both loops and yields the wrapper
 * page with no frames.
 */
#include "document/CanvasHTMLExporter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace morvex::CanvasHTMLExporter {

namespace {

const HTMLArtboardContent* htmlOf(const CanvasNode& node) {
    return std::get_if<HTMLArtboardContent>(&node.content);
}

// The infinities let the first item set both edges, whatever its coordinates. With no items they
// stay infinite, but then no frame reads them.
struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
};

// With items at y 0, height 100, and y 150, height 50, `maxY` is 200: the first gets top 200 - 0 -
// 100 = 100, the second 200 - 150 - 50 = 0.
std::string inlineFrame(const CanvasNode& node, const std::string& html, const Bounds& bounds) {
    // Canvas y grows upward; the page's top grows downward, so the item that
    // reaches highest on the canvas sits at the top of the page.
    std::string style = "position:absolute;left:" + cssNumber(node.x - bounds.minX) +
                        "px;top:" + cssNumber(bounds.maxY - node.y - node.height) +
                        "px;width:" + cssNumber(node.width) + "px;height:" + cssNumber(node.height) +
                        "px;border:0";
    // A raw quote in the markup would end `srcdoc` early. The browser decodes the entities once,
    // so the frame receives the original markup.
    return "<iframe title=\"" + escapeAttribute(node.title) + "\" srcdoc=\"" + escapeAttribute(html) +
           "\" style=\"" + style + "\"></iframe>";
}

std::string page(const std::string& frames) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\">\n"
           "<style>html,body{margin:0;width:100%;height:100%;overflow:hidden}*{box-sizing:border-box}</style>"
           "</head>\n<body><main data-morvex-design-root style=\"position:relative;width:100%;height:100%;"
           "background:" +
           escapeAttribute("transparent") + "\">" + frames + "</main></body></html>";
}

} // namespace

std::string escapeAttribute(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string cssNumber(double value) {
    if (value == 0) value = 0; // no "-0.0"
    // Fixed notation never uses an exponent, so the largest double needs 309 digits and the
    // tiniest over 320 characters; both fit.
    std::array<char, 400> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer.data(), end);
    // Whole numbers come without a point: 240 gives "240" and becomes "240.0", while 12.5 stays as
    // it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

Result<std::string> document(const std::vector<CanvasNode>& nodes, const std::set<Uuid>& selection) {
    std::vector<const CanvasNode*> exported;
    for (const auto& node : nodes)
        if (selection.contains(node.id)) exported.push_back(&node);

    if (exported.size() == 1)
        if (const auto* html = htmlOf(*exported.front())) return html->html;

    Bounds bounds;
    for (const auto* node : exported) {
        // A single item that is not HTML falls through to here too, so the refusal comes before
        // any frame is written.
        if (!htmlOf(*node)) return fail(std::string(kLiveComponentMessage), std::string(kLiveComponentCode));
        bounds.minX = std::min(bounds.minX, node->x);
        bounds.maxY = std::max(bounds.maxY, node->y + node->height);
    }

    std::string frames;
    for (const auto* node : exported)
        frames += inlineFrame(*node, htmlOf(*node)->html, bounds);
    return page(frames);
}

} // namespace morvex::CanvasHTMLExporter
