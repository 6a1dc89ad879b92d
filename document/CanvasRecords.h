#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvex {

// Maps of story controls and globals: key -> value text, where a typed value is
// "@morvex-json:" followed by its JSON.
using StringMap = std::map<std::string, std::string>;
// Named byte blobs (page files, frame assets); bytes are held in std::string.
using BytesMap = std::map<std::string, std::string>;

// What an HTML item is on the canvas. Every kind but `frame` is a loose layer
// lying directly on the canvas, without a title bar.
enum class HTMLCanvasKind { frame, text, shape, image, component, layer };
std::string_view toString(HTMLCanvasKind kind);
std::optional<HTMLCanvasKind> htmlCanvasKindFromString(std::string_view text);

struct StoryArtboardContent {
    std::string baseURL;
    std::string storyID;
    StringMap args;
    StringMap globals;
    std::optional<std::string> viewport;

    friend bool operator==(const StoryArtboardContent&, const StoryArtboardContent&) = default;
};

struct WebPageContent {
    std::string url;

    friend bool operator==(const WebPageContent&, const WebPageContent&) = default;
};

struct HTMLArtboardContent {
    std::string html;
    bool useDesignSystem = false;
    std::string stylesheetPath = "src/styles.css";

    friend bool operator==(const HTMLArtboardContent&, const HTMLArtboardContent&) = default;
};

struct LiveDesignPageContent {
    enum class Kind { design, localComponent };

    std::optional<Kind> kind;
    std::string slug;
    std::string storyTitle;
    std::string storyID;
    std::string baseURL;
    std::string source;
    std::optional<BytesMap> files;
    std::optional<StringMap> args;
    std::optional<std::string> viewport;
    std::optional<std::string> originStoryID;
    std::optional<StringMap> globals;

    // Without a stored kind, a page that carries forked files is a local component.
    Kind effectiveKind() const;

    // Member by member: an absent map or kind differs from an empty or equal one.
    friend bool operator==(const LiveDesignPageContent&, const LiveDesignPageContent&) = default;
};
std::string_view toString(LiveDesignPageContent::Kind kind);
std::optional<LiveDesignPageContent::Kind> designKindFromString(std::string_view text);

struct CanvasNode {
    // The four things an item can show; the JSON "type" names the alternative.
    using Content =
        std::variant<StoryArtboardContent, WebPageContent, HTMLArtboardContent, LiveDesignPageContent>;
    enum class ContentKind { story, webpage, html, designPage };

    Uuid id;
    std::string title;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    Content content;
    std::optional<std::string> designEdits;
    std::optional<HTMLCanvasKind> canvasKind;
    std::optional<Uuid> pageID;

    static CanvasNode make(std::string title, double x, double y, double width, double height,
                           Content content, Uuid id = Uuid::random());

    bool isLooseLayer() const;
    // Height of the title bar drawn above the item, in points.
    double canvasTitleHeight() const;
    // The item's kind in words, as the inspector and agents name it.
    std::string typeName() const;
    // The frame holds only finite numbers; anything else could never be saved.
    bool hasFiniteGeometry() const;
    // Holds the frame where the canvas can draw it (drawableFrame).
    void holdFrameWithinDrawableRange();

    // Member by member, as the edit journal tells changed items apart.
    friend bool operator==(const CanvasNode&, const CanvasNode&) = default;
};

std::string_view toString(CanvasNode::ContentKind kind);
std::optional<CanvasNode::ContentKind> contentKindFromString(std::string_view text);
CanvasNode::ContentKind contentKind(const CanvasNode::Content& content);

struct CanvasPage {
    static constexpr Uuid firstID =
        Uuid(std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    static CanvasPage initial() { return CanvasPage{firstID, "Page 1"}; }

    Uuid id;
    std::string title;

    friend bool operator==(const CanvasPage&, const CanvasPage&) = default;
};

struct CanvasComment {
    enum class Status { open, resolved };

    // The element of the artboard's page under the pin, as that page reported it.
    struct Element {
        std::string tag;
        std::optional<std::string> role;
        std::optional<std::string> name;
        std::optional<std::string> selector;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        friend bool operator==(const Element&, const Element&) = default;
    };

    struct Reply {
        Uuid id;
        std::string text;
        std::string author;
        Date createdAt;

        friend bool operator==(const Reply&, const Reply&) = default;
    };

    Uuid id;
    Uuid itemID;
    double x = 0;
    double y = 0;
    double normalizedX = 0;
    double normalizedY = 0;
    std::string text;
    std::optional<Element> element;
    Date createdAt;
    Status status = Status::open;
    std::vector<Reply> replies;

    friend bool operator==(const CanvasComment&, const CanvasComment&) = default;
};
std::string_view toString(CanvasComment::Status status);
std::optional<CanvasComment::Status> commentStatusFromString(std::string_view text);

// A document's link to a local Git project and its Storybook.
struct WorkspaceConnection {
    std::string repositoryName;
    std::string repositoryRoot;
    std::optional<std::string> repositoryRemote;
    std::string storybookRelativePath;
    std::string storybookURL;
    std::vector<std::string> startCommand;

    friend bool operator==(const WorkspaceConnection&, const WorkspaceConnection&) = default;
};

} // namespace morvex
