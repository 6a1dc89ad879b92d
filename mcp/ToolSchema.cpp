/*
 * Builds the small JSON Schema pieces that the tool definitions are written with. Each helper
 * returns a new value that the caller owns, and the richer ones start from typed() and add keys,
 * so "type" comes first in the ordered output. placedItemProperties() works one level up, on whole
 * property lists.
 */
#include "mcp/ToolSchema.h"

#include <algorithm>

namespace morvex {

namespace schema {

namespace {

JsonSchema typed(std::string_view type) {
    JsonSchema schema;
    schema["type"] = type;
    return schema;
}

} // namespace

JsonSchema string() {
    return typed("string");
}

JsonSchema number() {
    return typed("number");
}

JsonSchema integer() {
    return typed("integer");
}

JsonSchema integer(std::int64_t minimum) {
    auto schema = typed("integer");
    schema["minimum"] = minimum;
    return schema;
}

// Builds on the one-bound form, so integer(1, 200) gives type, minimum 1 and maximum 200 in that
// order. Both bounds are inclusive in JSON Schema.
JsonSchema integer(std::int64_t minimum, std::int64_t maximum) {
    auto schema = integer(minimum);
    schema["maximum"] = maximum;
    return schema;
}

JsonSchema boolean() {
    return typed("boolean");
}

JsonSchema stringEnum(std::initializer_list<std::string_view> values) {
    auto schema = typed("string");
    // The reference points into the schema itself. Ordered JSON keeps its keys in a vector, so
    // adding another key while the list is in use could leave the reference dangling.
    auto& list = schema["enum"] = JsonSchema::array();
    for (auto value : values)
        list.push_back(value);
    return schema;
}

JsonSchema arrayOf(JsonSchema items) {
    auto schema = typed("array");
    schema["items"] = std::move(items);
    return schema;
}

JsonSchema stringMap() {
    auto schema = typed("object");
    schema["additionalProperties"] = typed("string");
    return schema;
}

JsonSchema described(JsonSchema schema, std::string_view description) {
    // Adds the text as the last key, or replaces a description already there.
    schema["description"] = description;
    return schema;
}

JsonSchema editOperation() {
    return stringEnum({"replace", "insert-before", "insert-after", "insert-children", "text", "styles",
                       "delete", "duplicate", "move", "rename", "select", "image"});
}

} // namespace schema

std::vector<ToolProperty> placedItemProperties(std::vector<ToolProperty> own) {
    std::vector<ToolProperty> properties{
        {"title", schema::string()}, {"x", schema::number()},      {"y", schema::number()},
        {"width", schema::number()}, {"height", schema::number()},
    };
    for (auto& property : own) {
        // The search also covers properties added by earlier rounds, so a name repeated in own
        // keeps its first place and takes its last definition.
        auto same = std::find_if(properties.begin(), properties.end(),
                                 [&](const ToolProperty& placed) { return placed.name == property.name; });
        // A tool can redefine a placement property without moving it: a required "width" plus
        // "slug" gives title, x, y, the required width, height, slug.
        if (same != properties.end())
            *same = std::move(property);
        else
            properties.push_back(std::move(property));
    }
    return properties;
}

} // namespace morvex
