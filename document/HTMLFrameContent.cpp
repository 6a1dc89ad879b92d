/*
 * Builds the HTML of frames from single design elements or from existing markup. content() turns
 * an element into a complete document: markup() writes the element's tag, frameDocumentShell()
 * puts it inside a page with one root element, and frameArtboardContent() wraps the text in a
 * record with fixed settings. detachedDocument() takes the same last two steps for markup and
 * styles that are given. Values are escaped where they enter an attribute or text, while finished
 * markup passes through unescaped, so each piece must be escaped exactly once.
 */
#include "document/HTMLFrameContent.h"

#include <array>
#include <charconv>
#include <glib.h>
#include <utility>

namespace morvex {
namespace {

// Both directions of the name conversion read this table, so a new kind needs an entry here or
// toString() answers "frame" for it.
constexpr std::array<std::pair<HTMLFrameElement::Kind, std::string_view>, 4> kFrameElementKinds{{
    {HTMLFrameElement::Kind::frame, "frame"},
    {HTMLFrameElement::Kind::text, "text"},
    {HTMLFrameElement::Kind::shape, "shape"},
    {HTMLFrameElement::Kind::image, "image"},
}};

constexpr std::string_view kFrameStylesheetPath = "src/styles.css";

// `background` is escaped here, but `body` goes in as it is and must already be markup. The
// data-morvex-design-root attribute is what the rules of detachedDocument() select by.
std::string frameDocumentShell(std::string_view background, std::string_view body) {
    std::string out = "<!doctype html><html><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
                      "<style>html,body{margin:0;width:100%;height:100%;overflow:hidden}"
                      "*{box-sizing:border-box}</style></head>\n"
                      "<body><main data-morvex-design-root style=\"position:relative;width:100%;height:100%;"
                      "background:";
    out += HTMLFrameContent::escapeHTML(background);
    out += "\">";
    out += body;
    out += "</main></body></html>";
    return out;
}

HTMLArtboardContent frameArtboardContent(std::string html) {
    HTMLArtboardContent content;
    content.html = std::move(html);
    content.useDesignSystem = false;
    content.stylesheetPath = std::string(kFrameStylesheetPath);
    return content;
}

// What an image element shows: a local file is copied into the frame
// assets, so the document does not depend on the file staying where it is.
std::string frameImageSource(std::string_view imageURL, const FrameImageImporter& importImage) {
    std::string text(imageURL);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
    // g_uri_parse() takes absolute URIs only, so a relative path or an empty text comes back
    // unchanged.
    if (!uri) {
        g_clear_error(&error);
        return text;
    }
    char* absolute = g_uri_to_string(uri);
    std::string absoluteText = absolute ? absolute : text;
    g_free(absolute);
    // The scheme belongs to `uri`, so it has to be compared before the reference is given up.
    bool isFile = g_ascii_strcasecmp(g_uri_get_scheme(uri), "file") == 0;
    g_uri_unref(uri);
    if (!isFile || !importImage) return absoluteText;
    char* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
    // From here on a failure falls back to the file's URI: when it names no usable local path, and
    // when the importer has nothing to give.
    if (!path) return absoluteText;
    std::filesystem::path file(path);
    g_free(path);
    if (auto stored = importImage(file)) return *stored;
    return absoluteText;
}

} // namespace

std::string_view toString(HTMLFrameElement::Kind kind) {
    for (const auto& [value, name] : kFrameElementKinds)
        if (value == kind) return name;
    return "frame";
}

std::optional<HTMLFrameElement::Kind> htmlFrameElementKindFromString(std::string_view text) {
    for (const auto& [value, name] : kFrameElementKinds)
        if (name == text) return value;
    return std::nullopt;
}

namespace HTMLFrameContent {

// The apostrophe is left alone, so the result fits element text and double-quoted attributes, not
// single-quoted ones. Escaping twice shows: "&lt;" would become "&amp;lt;".
std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes the shortest text that reads back as the same double, with a point whatever the locale,
// as CSS needs.
std::string cssNumber(double value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) return "0.0";
    std::string text(buffer.data(), end);
    // Whole numbers get a fraction: 12 gives "12.0". Text with an exponent stays as it is, as
    // "1e+05" for 100000, and so do "inf" and "nan", which the "n" catches.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// `width` and `height` are CSS values with their unit or keyword, while `x` and `y` are numbers of
// pixels.
std::string markup(const HTMLFrameElement& element, std::string_view title, std::string_view width,
                   std::string_view height, double x, double y, const std::optional<std::string>& textSizing,
                   const FrameImageImporter& importImage) {
    // The style is gathered raw and escaped as a whole when it enters the tag, so a quote in a
    // colour or fill cannot close the attribute.
    std::string style = "position:absolute;box-sizing:border-box;left:" + cssNumber(x) +
                        "px;top:" + cssNumber(y) + "px;width:" + std::string(width) +
                        ";height:" + std::string(height) + ";margin:0;";
    std::string identity = "data-morvex-kind=\"" + std::string(toString(element.kind)) +
                           "\" data-morvex-name=\"" + escapeHTML(title) + "\"";
    switch (element.kind) {
    case HTMLFrameElement::Kind::text: {
        // pre-wrap keeps the line breaks and runs of blanks of the text, which HTML would
        // otherwise collapse.
        style += "font:" + cssNumber(element.fontSize) + "px system-ui;color:" + element.color +
                 ";white-space:pre-wrap;";
        std::string out = "<p " + identity;
        if (textSizing) out += " data-morvex-text-sizing=\"" + escapeHTML(*textSizing) + "\"";
        out += " style=\"" + escapeHTML(style) + "\">" + escapeHTML(element.text) + "</p>";
        return out;
    }
    case HTMLFrameElement::Kind::image:
        return "<img " + identity + " alt=\"" + escapeHTML(title) + "\" src=\"" +
               escapeHTML(frameImageSource(element.imageURL, importImage)) + "\" style=\"" +
               escapeHTML(style) + "\">";
    // Shapes and frames are the same empty box with a background; data-morvex-kind alone tells
    // them apart.
    case HTMLFrameElement::Kind::shape:
    case HTMLFrameElement::Kind::frame:
        style += "background:" + element.fill + ";";
        return "<div " + identity + " style=\"" + escapeHTML(style) + "\"></div>";
    }
    return {};
}

HTMLArtboardContent content(const HTMLFrameElement& element, CanvasSize size, std::string_view title,
                            const FrameImageImporter& importImage) {
    (void)size;
    switch (element.kind) {
    case HTMLFrameElement::Kind::frame:
        // A frame has no element of its own: its fill becomes the background of the root, and the
        // body stays empty.
        return frameArtboardContent(frameDocumentShell(element.fill, ""));
    case HTMLFrameElement::Kind::text:
        // The box takes its size from the text instead of filling the page, and the sizing
        // attribute records that.
        return frameArtboardContent(frameDocumentShell(
            "transparent", markup(element, title, "max-content", "auto", 0, 0, "auto-width", importImage)));
    case HTMLFrameElement::Kind::shape:
    case HTMLFrameElement::Kind::image:
        break;
    }
    // The element fills the root, so it follows the size the frame is shown at.
    return frameArtboardContent(frameDocumentShell(
        "transparent", markup(element, title, "100%", "100%", 0, 0, std::nullopt, importImage)));
}

// @scope confines the given styles to the root, so their selectors match nothing outside it. The
// rules after them are marked important to win over those styles and over the root's inline style.
// They stretch each direct child over the whole root, so several top-level elements lie on top of
// one another; :not(style) leaves out the style element, which is a child of the root as well.
HTMLArtboardContent detachedDocument(std::string_view html, std::string_view styles) {
    std::string body = "<style>\n@scope ([data-morvex-design-root]) { ";
    body += styles;
    body += " }\n"
            "[data-morvex-design-root]{position:relative!important;width:100%!important;"
            "height:100%!important;margin:0!important;padding:0!important;display:block!important;"
            "background:transparent!important}\n"
            "[data-morvex-design-root]>:not(style){position:absolute!important;left:0!important;"
            "top:0!important;bottom:auto!important;right:auto!important;width:100%!important;"
            "height:100%!important;margin:0!important}\n"
            "</style>";
    body += html;
    return frameArtboardContent(frameDocumentShell("transparent", body));
}

} // namespace HTMLFrameContent

} // namespace morvex
