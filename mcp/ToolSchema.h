#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace morvex {

// Input schemas as agents read them. Key order follows the catalogue, so the
// schemas are ordered JSON.
using JsonSchema = nlohmann::ordered_json;

namespace schema {

JsonSchema string();
JsonSchema number();
JsonSchema integer();
JsonSchema integer(std::int64_t minimum);
JsonSchema integer(std::int64_t minimum, std::int64_t maximum);
JsonSchema boolean();
JsonSchema stringEnum(std::initializer_list<std::string_view> values);
JsonSchema arrayOf(JsonSchema items);
// An object whose values are all texts (story args and globals, styles, files).
JsonSchema stringMap();
JsonSchema described(JsonSchema schema, std::string_view description);
// The twelve operations of a node edit.
JsonSchema editOperation();

} // namespace schema

struct ToolProperty {
    std::string_view name;
    JsonSchema schema;
    bool required = false;
};

inline constexpr bool kRequired = true;

// One tool as the catalogue is written: the properties in the order agents
// read them; the required names follow that order.
struct ToolDefinition {
    std::string_view name;
    std::string_view description;
    std::vector<ToolProperty> properties = {};
};

// The five placement properties (title, x, y, width, height) followed by the
// tool's own, for the tools that add an item to the canvas.
std::vector<ToolProperty> placedItemProperties(std::vector<ToolProperty> own);

} // namespace morvex
