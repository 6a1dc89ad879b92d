#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// One element a canvas tool draws, before it becomes an item's document.
struct HTMLFrameElement {
    enum class Kind { frame, text, shape, image };

    Kind kind = Kind::frame;
    std::string text;
    // CSS background of a frame or shape: any colour or background text.
    std::string fill;
    // CSS text colour of a text element.
    std::string color;
    // In CSS pixels.
    double fontSize = 0;
    // The source of an image element, a URL in text form.
    std::string imageURL;
};

std::string_view toString(HTMLFrameElement::Kind kind);
// None for any text that names no kind; the match is exact.
std::optional<HTMLFrameElement::Kind> htmlFrameElementKindFromString(std::string_view text);

// Stores a local image file in the frame assets and answers its stored URL;
// none when the file cannot be imported.
using FrameImageImporter = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The documents of drawn items and of layers detached from a page. Each is a
// whole page whose design root fills the artboard; the size of the item
// never enters it.
namespace HTMLFrameContent {

// A frame is the root itself; every other element sits in a transparent root
// at its top-left corner. A file image goes through `importImage` when given;
// without one, or when the import fails, its file URL stays.
HTMLArtboardContent content(const HTMLFrameElement& element, CanvasSize size, std::string_view title,
                            const FrameImageImporter& importImage = {});

// A layer exported from a page: its styles apply only inside the design
// root, and it is stretched over the whole artboard wherever it sat before.
HTMLArtboardContent detachedDocument(std::string_view html, std::string_view styles);

// The element's own markup, placed at (x, y) within its root.
std::string markup(const HTMLFrameElement& element, std::string_view title, std::string_view width,
                   std::string_view height, double x, double y, const std::optional<std::string>& textSizing,
                   const FrameImageImporter& importImage = {});

// Attribute values and element text: & " < > become entities; ' stays.
std::string escapeHTML(std::string_view text);
// The shortest text that reads back as the same double, always with a
// fractional part ("0.0", "16.0", "12.5").
std::string cssNumber(double value);

} // namespace HTMLFrameContent

} // namespace morvex
