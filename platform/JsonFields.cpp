/*
 * Reads nlohmann::json trees for the field reader, which is instantiated here for them. Lookups
 * and element lists hand out pointers into the tree, and text comes back as a view of the stored
 * string, so the tree must stay alive and unchanged while they are in use. Type tests come before
 * the typed gets, which would throw or convert on a mismatch.
 */
#include "platform/JsonFields.h"

#include "platform/JsonFieldsDefinitions.h"

namespace morvex {

using NlohmannAccess = JsonNodeAccess<nlohmann::json>;

NlohmannAccess::Found NlohmannAccess::member(Held object, std::string_view key) {
    auto it = object->find(key);
    if (it == object->end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string_view> NlohmannAccess::text(const Node& value) {
    if (!value.is_string()) return std::nullopt;
    return std::string_view(value.get_ref<const std::string&>());
}

std::optional<double> NlohmannAccess::number(const Node& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<std::int64_t> NlohmannAccess::exactInteger(const Node& value) {
    // Unsigned nodes count as integers too, so the range is tested first: 9223372036854775808
    // would otherwise turn negative in the conversion.
    if (!value.is_number_integer() || isIntegerBeyondInt64(value)) return std::nullopt;
    return value.get<std::int64_t>();
}

bool NlohmannAccess::isIntegerBeyondInt64(const Node& value) {
    return value.is_number_unsigned() &&
           value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

std::optional<bool> NlohmannAccess::boolean(const Node& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::vector<NlohmannAccess::Found> NlohmannAccess::elements(const Node& array) {
    std::vector<Found> found;
    found.reserve(array.size());
    for (const auto& element : array)
        found.push_back(&element);
    return found;
}

template class BasicJsonFields<nlohmann::json>;

} // namespace morvex
