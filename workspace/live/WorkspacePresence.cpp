/*
 * Moves presence records between their structs and JSON, and decides which activities may go out.
 * Sending runs through message(), which refuses what isValid() refuses, writes the activity with
 * the toJson functions and adds the message's own keys. Reading starts at
 * workspaceActivityFromJson, which passes nested records to the smaller readers through
 * optionalRecord and stops at the first failure. The readers never call isValid(), so the limits
 * on coordinates, sizes and selection length are a separate step for whoever receives an activity.
 */
#include "workspace/live/WorkspacePresence.h"

#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"

#include <cmath>

namespace morvex {

namespace {

// The limit itself is allowed: 1,000,000,000 and -1,000,000,000 pass, 1,000,000,001 does not. NaN
// and both infinities fail.
bool inRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= WorkspaceActivity::coordinateLimit;
}

// Each number is checked alone, not the far corner: x = 1,000,000,000 with width = 1,000,000,000
// passes although the right edge lies at twice the limit.
bool isValidArea(const WorkspaceRect& rect) {
    return inRange(rect.x) && inRange(rect.y) && inRange(rect.width) && inRange(rect.height) &&
           rect.width > 0 && rect.height > 0;
}

// Builds the name used in error messages: "frame" at the top level, "interaction.frame" when the
// path is "interaction".
std::string childPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Reads an optional nested record: missing or null is none.
template <typename T, typename Reader>
Result<std::optional<T>> optionalRecord(const JsonFields& fields, std::string_view key,
                                        const std::string& path, Reader read) {
    const nlohmann::json* value = fields.find(key);
    if (!value) return std::optional<T>();
    // A value that is present but malformed fails the whole read instead of counting as none. The
    // longer path lets the nested reader name the exact field.
    return std::optional<T>(TRY(read(*value, childPath(path, key))));
}

} // namespace

std::string_view toString(WorkspaceInteractionKind kind) {
    switch (kind) {
    case WorkspaceInteractionKind::move:
        return "move";
    case WorkspaceInteractionKind::resize:
        return "resize";
    case WorkspaceInteractionKind::edit:
        return "edit";
    }
    // Reached only by a value outside the three enumerators. A new kind needs its own case above,
    // or it would be written as "move".
    return "move";
}

// Compares with the texts toString writes, so both directions share one spelling. The match is
// exact: "Move" gives none. A new kind must join this list too, or it could be written but not
// read back.
std::optional<WorkspaceInteractionKind> workspaceInteractionKind(std::string_view text) {
    for (auto kind :
         {WorkspaceInteractionKind::move, WorkspaceInteractionKind::resize, WorkspaceInteractionKind::edit})
        if (toString(kind) == text) return kind;
    return std::nullopt;
}

bool WorkspaceActivity::isValid() const {
    if (selection.size() > maximumSelection) return false;
    if (point && !(inRange(point->x) && inRange(point->y))) return false;
    if (viewport && !isValidArea(*viewport)) return false;
    if (interaction && interaction->frame && !isValidArea(*interaction->frame)) return false;
    return true;
}

std::optional<nlohmann::json> WorkspaceActivity::message() const {
    if (!isValid()) return std::nullopt;
    // Written and read back, so the message holds exactly what a reader of
    // the text would see.
    auto text = writeJson(toJson(*this));
    if (!text) return std::nullopt;
    auto object = parseJson(*text);
    // The string-key assignments below need an object; nlohmann throws when an array or a text is
    // indexed that way.
    if (!object || !object->is_object()) return std::nullopt;
    (*object)["type"] = "activity";
    (*object)["point"] = point ? toJson(*point) : nlohmann::json(nullptr);
    // The object sits inside the parse result, so without the move the return would copy the whole
    // message.
    return std::move(*object);
}

nlohmann::json toJson(const WorkspacePoint& point) {
    // nlohmann turns a braced list into an object when every element is a pair that starts with a
    // text.
    return {{"x", point.x}, {"y", point.y}};
}

nlohmann::json toJson(const WorkspaceRect& rect) {
    return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

nlohmann::json toJson(const WorkspaceInteraction& interaction) {
    nlohmann::json json = {{"id", interaction.id.toString()}, {"kind", toString(interaction.kind)}};
    if (interaction.frame) json["frame"] = toJson(*interaction.frame);
    return json;
}

nlohmann::json toJson(const WorkspaceActivity& activity) {
    // Made an array explicitly so that an empty selection is written as []; a default json value
    // would be null.
    auto selection = nlohmann::json::array();
    for (const auto& id : activity.selection)
        selection.push_back(id.toString());
    nlohmann::json json = {{"pageID", activity.pageID.toString()}, {"selection", std::move(selection)}};
    if (activity.point) json["point"] = toJson(*activity.point);
    if (activity.viewport) json["viewport"] = toJson(*activity.viewport);
    if (activity.interaction) json["interaction"] = toJson(*activity.interaction);
    if (activity.followingUserID) json["followingUserID"] = activity.followingUserID->toString();
    return json;
}

Result<WorkspacePoint> workspacePointFromJson(const nlohmann::json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    // Braces evaluate left to right, so when both numbers are bad the error is about x.
    return WorkspacePoint{TRY(fields.number("x")), TRY(fields.number("y"))};
}

Result<WorkspaceRect> workspaceRectFromJson(const nlohmann::json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    // No sign or range check is added here: a rectangle of width 0 is left for isValid() to
    // refuse.
    return WorkspaceRect{TRY(fields.number("x")), TRY(fields.number("y")), TRY(fields.number("width")),
                         TRY(fields.number("height"))};
}

Result<WorkspaceInteraction> workspaceInteractionFromJson(const nlohmann::json& value,
                                                          const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceInteraction interaction;
    interaction.id = TRY(fields.uuid("id"));
    auto kindText = TRY(fields.string("kind"));
    auto kind = workspaceInteractionKind(kindText);
    if (!kind) return std::unexpected(fields.invalid("kind", "is not move, resize or edit"));
    interaction.kind = *kind;
    // Read for every kind, so an "edit" that carries a frame keeps it.
    interaction.frame = TRY(optionalRecord<WorkspaceRect>(fields, "frame", path, workspaceRectFromJson));
    return interaction;
}

Result<WorkspaceActivity> workspaceActivityFromJson(const nlohmann::json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceActivity activity;
    activity.pageID = TRY(fields.uuid("pageID"));
    // Order and duplicates are kept as received, and one bad entry fails the whole activity. The
    // length is not limited here; isValid() does that.
    for (const auto& [element, elementPath] : TRY(fields.array("selection"))) {
        // Checked first because get<std::string>() throws on any other JSON type.
        if (!element->is_string()) return fail("“" + elementPath + "” must be a string.", "json.field");
        auto id = Uuid::parse(element->get<std::string>());
        if (!id) return fail("“" + elementPath + "” is not a UUID.", "json.field");
        activity.selection.push_back(*id);
    }
    activity.point = TRY(optionalRecord<WorkspacePoint>(fields, "point", path, workspacePointFromJson));
    activity.viewport = TRY(optionalRecord<WorkspaceRect>(fields, "viewport", path, workspaceRectFromJson));
    activity.interaction =
        TRY(optionalRecord<WorkspaceInteraction>(fields, "interaction", path, workspaceInteractionFromJson));
    activity.followingUserID = TRY(fields.optionalUuid("followingUserID"));
    return activity;
}

} // namespace morvex
