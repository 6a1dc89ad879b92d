#pragma once

#include "platform/Error.h"
#include "platform/Uuid.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// What one person tells the others on the same workspace canvas about where
// they are and what they are doing. Every coordinate is a canvas coordinate:
// the space of the nodes' frames, independent of zoom and pan, in points.

struct WorkspacePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const WorkspacePoint&, const WorkspacePoint&) = default;
};

// `x` and `y` are the minimum corner.
struct WorkspaceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const WorkspaceRect&, const WorkspaceRect&) = default;
};

enum class WorkspaceInteractionKind {
    move,   // dragging the node
    resize, // resizing the node
    edit,   // editing the node's content
};

// "move", "resize" or "edit".
std::string_view toString(WorkspaceInteractionKind kind);
// None for any other text.
std::optional<WorkspaceInteractionKind> workspaceInteractionKind(std::string_view text);

// The node a person is working on right now; also what the canvas reports
// for the local user's current gesture.
struct WorkspaceInteraction {
    Uuid id;
    WorkspaceInteractionKind kind = WorkspaceInteractionKind::move;
    // Where the gesture currently places the node, while moving or resizing.
    std::optional<WorkspaceRect> frame = {};

    friend bool operator==(const WorkspaceInteraction&, const WorkspaceInteraction&) = default;
};

// One person's presence on one canvas.
struct WorkspaceActivity {
    // Selections larger than this are not sent: receivers refuse them.
    static constexpr std::size_t maximumSelection = 128;
    // The largest coordinate or size accepted, in absolute value.
    static constexpr double coordinateLimit = 1'000'000'000.0;

    Uuid pageID = {};
    // In the order the sender chose; two activities differing only in order differ.
    std::vector<Uuid> selection = {};
    // None while the person's pointer is not shown.
    std::optional<WorkspacePoint> point = {};
    // The part of the canvas the person's window shows.
    std::optional<WorkspaceRect> viewport = {};
    std::optional<WorkspaceInteraction> interaction = {};
    // The member whose view this person follows.
    std::optional<Uuid> followingUserID = {};

    friend bool operator==(const WorkspaceActivity&, const WorkspaceActivity&) = default;

    // At most `maximumSelection` selected nodes; every number of the point,
    // the viewport and the interaction's frame finite and within
    // `coordinateLimit`; the viewport's and the frame's width and height
    // greater than 0. Identifiers are not checked against anything.
    bool isValid() const;

    // The "activity" message for the live connection: the JSON form plus
    // "type": "activity" and a "point" that is always there (null when
    // absent). None when the activity is not valid or cannot be written.
    std::optional<nlohmann::json> message() const;
};

// An activity received from another connection, kept in memory only.
struct WorkspaceRemoteActivity {
    WorkspaceActivity activity;
    std::chrono::steady_clock::time_point receivedAt;
};

// JSON forms. Writing leaves absent optional fields out and writes UUIDs in
// upper case. Reading takes UUIDs in either case, treats a missing or null
// optional key as absent and ignores unknown keys (so a whole received
// "activity" message, with its "type" and "member", reads as an activity);
// a missing required key, a wrong type, an unknown kind or a text that is
// not a UUID fails.
nlohmann::json toJson(const WorkspacePoint& point);
nlohmann::json toJson(const WorkspaceRect& rect);
nlohmann::json toJson(const WorkspaceInteraction& interaction);
nlohmann::json toJson(const WorkspaceActivity& activity);

Result<WorkspacePoint> workspacePointFromJson(const nlohmann::json& value, const std::string& path = {});
Result<WorkspaceRect> workspaceRectFromJson(const nlohmann::json& value, const std::string& path = {});
Result<WorkspaceInteraction> workspaceInteractionFromJson(const nlohmann::json& value,
                                                          const std::string& path = {});
Result<WorkspaceActivity> workspaceActivityFromJson(const nlohmann::json& value,
                                                    const std::string& path = {});

} // namespace morvex
