/*
 * Translates the enums of canvas records to and from their text names, and answers questions about
 * an item's kind and frame. The name tables are indexed by enumerator value and the content kind
 * by variant index, so the order of the declarations in the header is part of the logic.
 * Reordering one side alone would swap kinds without an error.
 */
#include "document/CanvasRecords.h"

#include "document/CanvasGeometry.h"

#include <cmath>

namespace morvex {

namespace {

// Returns the position of the matching name as the enumerator: "image" stands at 3 in
// kCanvasKindNames and so becomes HTMLCanvasKind::image. The match is exact, case included, and
// unknown text gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::string_view (&names)[N], std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<Enum>(i);
    return std::nullopt;
}

constexpr std::string_view kCanvasKindNames[] = {"frame", "text", "shape", "image", "component", "layer"};
constexpr std::string_view kDesignKindNames[] = {"design", "localComponent"};
constexpr std::string_view kContentKindNames[] = {"story", "webpage", "html", "designPage"};
constexpr std::string_view kStatusNames[] = {"open", "resolved"};

} // namespace

std::string_view toString(HTMLCanvasKind kind) {
    return kCanvasKindNames[static_cast<int>(kind)];
}

std::optional<HTMLCanvasKind> htmlCanvasKindFromString(std::string_view text) {
    return lookup<HTMLCanvasKind>(kCanvasKindNames, text);
}

std::string_view toString(LiveDesignPageContent::Kind kind) {
    return kDesignKindNames[static_cast<int>(kind)];
}

std::optional<LiveDesignPageContent::Kind> designKindFromString(std::string_view text) {
    return lookup<LiveDesignPageContent::Kind>(kDesignKindNames, text);
}

std::string_view toString(CanvasNode::ContentKind kind) {
    return kContentKindNames[static_cast<int>(kind)];
}

std::optional<CanvasNode::ContentKind> contentKindFromString(std::string_view text) {
    return lookup<CanvasNode::ContentKind>(kContentKindNames, text);
}

std::string_view toString(CanvasComment::Status status) {
    return kStatusNames[static_cast<int>(status)];
}

std::optional<CanvasComment::Status> commentStatusFromString(std::string_view text) {
    return lookup<CanvasComment::Status>(kStatusNames, text);
}

// Holds only while Content lists its alternatives in the order of ContentKind. An
// HTMLArtboardContent has index 2, hence html.
CanvasNode::ContentKind contentKind(const CanvasNode::Content& content) {
    return static_cast<CanvasNode::ContentKind>(content.index());
}

// A stored kind wins even over forked files. Without one, an absent and an empty `files` both give
// design.
LiveDesignPageContent::Kind LiveDesignPageContent::effectiveKind() const {
    if (kind) return *kind;
    return files && !files->empty() ? Kind::localComponent : Kind::design;
}

// designEdits, canvasKind and pageID stay unset, so the new item counts as a frame and names no
// page.
CanvasNode CanvasNode::make(std::string title, double x, double y, double width, double height,
                            Content content, Uuid id) {
    CanvasNode node;
    node.id = id;
    node.title = std::move(title);
    node.x = x;
    node.y = y;
    node.width = width;
    node.height = height;
    node.content = std::move(content);
    return node;
}

bool CanvasNode::isLooseLayer() const {
    return canvasKind && *canvasKind != HTMLCanvasKind::frame;
}

double CanvasNode::canvasTitleHeight() const {
    return isLooseLayer() ? 0 : 26;
}

std::string CanvasNode::typeName() const {
    if (isLooseLayer()) {
        std::string name(toString(*canvasKind));
        // Raises the first letter by ASCII arithmetic, "shape" to "Shape", which needs every kind
        // name to start with a lowercase letter.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return name;
    }
    switch (contentKind(content)) {
    case ContentKind::story:
        return "Storybook component";
    case ContentKind::webpage:
    case ContentKind::html:
        return "Frame";
    case ContentKind::designPage:
        return std::get<LiveDesignPageContent>(content).effectiveKind() ==
                       LiveDesignPageContent::Kind::localComponent
                   ? "Local component"
                   : "Frame";
    }
    return "Frame";
}

bool CanvasNode::hasFiniteGeometry() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
}

void CanvasNode::holdFrameWithinDrawableRange() {
    CanvasRect frame = drawableFrame({x, y, width, height});
    x = frame.x;
    y = frame.y;
    width = frame.width;
    height = frame.height;
}

} // namespace morvex
