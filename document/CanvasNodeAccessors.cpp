/*
 * Answers questions about a canvas item from its content and its canvas kind, and derives two
 * values for previews, the merged globals and the Storybook folder. The content accessors return
 * null for another kind of content, and the predicates and icon choices build on them. Nothing
 * here changes an item.
 */
#include "document/CanvasNodeAccessors.h"

namespace morvex {

const StoryArtboardContent* storyContent(const CanvasNode& node) {
    return std::get_if<StoryArtboardContent>(&node.content);
}

const HTMLArtboardContent* htmlContent(const CanvasNode& node) {
    return std::get_if<HTMLArtboardContent>(&node.content);
}

const LiveDesignPageContent* designPageContent(const CanvasNode& node) {
    return std::get_if<LiveDesignPageContent>(&node.content);
}

// An item without a canvas kind counts as a frame, so the kind matters here only when it is set to
// something else.
bool isFrame(const CanvasNode& node) {
    return !node.canvasKind || *node.canvasKind == HTMLCanvasKind::frame;
}

bool takesInsertedElements(const CanvasNode& node) {
    return isFrame(node) && (storyContent(node) || htmlContent(node) || designPageContent(node));
}

bool isLocalComponent(const CanvasNode& node) {
    const auto* page = designPageContent(node);
    return page && page->effectiveKind() == LiveDesignPageContent::Kind::localComponent;
}

bool isComponent(const CanvasNode& node) {
    return storyContent(node) || designPageContent(node);
}

bool isStorySizeEligible(const CanvasNode& node) {
    return storyContent(node) || isLocalComponent(node);
}

std::string_view iconSymbol(const CanvasNode& node) {
    if (node.canvasKind) {
        switch (*node.canvasKind) {
        case HTMLCanvasKind::text:
            return "textformat";
        case HTMLCanvasKind::shape:
            return "square";
        case HTMLCanvasKind::image:
            return "photo";
        case HTMLCanvasKind::component:
            return "circle.grid.cross";
        case HTMLCanvasKind::layer:
            return "square.dashed";
        case HTMLCanvasKind::frame:
            // A frame takes its icon from its content, in the switch below.
            break;
        }
    }
    switch (contentKind(node.content)) {
    case CanvasNode::ContentKind::story:
        return "circle.grid.cross";
    case CanvasNode::ContentKind::webpage:
    case CanvasNode::ContentKind::html:
        return "viewfinder";
    case CanvasNode::ContentKind::designPage:
        return isLocalComponent(node) ? "circle.dashed" : "viewfinder";
    }
    return "viewfinder";
}

std::optional<std::string_view> secondaryIconSymbol(const CanvasNode& node) {
    if (designPageContent(node) && !isLocalComponent(node)) return "circle.grid.cross";
    return std::nullopt;
}

// With theme=light and viewport=a on the canvas, and theme=dark and viewport b on the story, the
// result is theme=dark and viewport=a, because try_emplace leaves an existing key alone.
StringMap mergedGlobals(const StoryArtboardContent& story, const StringMap& canvasGlobals) {
    StringMap merged = canvasGlobals;
    for (const auto& [key, value] : story.globals)
        merged[key] = value;
    if (story.viewport) merged.try_emplace("viewport", *story.viewport);
    return merged;
}

// For the root "/repo", a relative path of "/apps/ui" gives "/repo/apps/ui", and "." or an empty
// one gives "/repo". A root of "/" keeps its slash, as it has no relative part to cut.
std::filesystem::path storybookRootURL(const WorkspaceConnection& connection) {
    // Appended, never substituted: a relative path written with a leading "/"
    // still lies under the repository root.
    std::string_view relative = connection.storybookRelativePath;
    while (relative.starts_with('/'))
        relative.remove_prefix(1);
    auto root = (std::filesystem::path(connection.repositoryRoot) / relative).lexically_normal();
    // "." leaves a trailing separator behind, which other paths of the same folder lack.
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
    return root;
}

} // namespace morvex
