#include "platform/JsonFields.h"

#include "platform/Base64.h"

#include <cmath>
#include <limits>

namespace morvex {

namespace {

std::optional<double> finiteNumber(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    double d = value.get<double>();
    // The parser turns out-of-range literals such as 1e400 into infinities.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

} // namespace

Result<JsonFields> JsonFields::of(const nlohmann::json& value, std::string path) {
    if (!value.is_object())
        return fail("“" + (path.empty() ? std::string("(top level)") : path) + "” must be an object.",
                    "json.field");
    return JsonFields(value, std::move(path));
}

const nlohmann::json* JsonFields::find(std::string_view key) const {
    auto it = m_object->find(key);
    if (it == m_object->end() || it->is_null()) return nullptr;
    return &*it;
}

std::string JsonFields::pathOf(std::string_view key) const {
    return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

Error JsonFields::invalid(std::string_view key, std::string_view reason) const {
    return Error{"“" + pathOf(key) + "” " + std::string(reason) + ".", "json.field"};
}

Error JsonFields::missing(std::string_view key) const {
    return invalid(key, "is missing");
}

Result<std::string> JsonFields::string(std::string_view key) const {
    auto value = TRY(optionalString(key));
    if (!value) return std::unexpected(missing(key));
    return std::move(*value);
}

Result<std::optional<std::string>> JsonFields::optionalString(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) return std::unexpected(invalid(key, "must be a string"));
    return value->get<std::string>();
}

Result<double> JsonFields::number(std::string_view key) const {
    auto value = TRY(optionalNumber(key));
    if (!value) return std::unexpected(missing(key));
    return *value;
}

Result<std::optional<double>> JsonFields::optionalNumber(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    auto number = finiteNumber(*value);
    if (!number) return std::unexpected(invalid(key, "must be a finite number"));
    return number;
}

Result<std::optional<std::int64_t>> JsonFields::optionalInteger(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    // Above the signed 64-bit range the reader keeps an unsigned number, which
    // must not wrap around into a negative one.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(invalid(key, "must be a whole number"));
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // 7.0 is still the whole number 7; 7.5 and "7" are not integers.
    auto number = finiteNumber(*value);
    if (!number || *number != std::trunc(*number) || std::fabs(*number) > 9.2e18)
        return std::unexpected(invalid(key, "must be a whole number"));
    return static_cast<std::int64_t>(*number);
}

Result<std::optional<bool>> JsonFields::optionalBool(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) return std::unexpected(invalid(key, "must be true or false"));
    return value->get<bool>();
}

Result<Uuid> JsonFields::uuid(std::string_view key) const {
    auto value = TRY(optionalUuid(key));
    if (!value) return std::unexpected(missing(key));
    return *value;
}

Result<std::optional<Uuid>> JsonFields::optionalUuid(std::string_view key) const {
    auto text = TRY(optionalString(key));
    if (!text) return std::nullopt;
    auto id = Uuid::parse(*text);
    if (!id) return std::unexpected(invalid(key, "is not a UUID"));
    return id;
}

Result<Date> JsonFields::date(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::unexpected(missing(key));
    auto number = finiteNumber(*value);
    if (!number) return std::unexpected(invalid(key, "must be a date given as a number of seconds"));
    return Date{*number};
}

Result<std::optional<std::map<std::string, std::string>>>
JsonFields::optionalStringMap(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_object()) return std::unexpected(invalid(key, "must be an object of strings"));
    std::map<std::string, std::string> map;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (!it->is_string())
            return std::unexpected(invalid(key, "must hold only strings (“" + it.key() + "”)"));
        map.emplace(it.key(), it->get<std::string>());
    }
    return map;
}

Result<std::optional<std::map<std::string, std::string>>>
JsonFields::optionalBytesMap(std::string_view key) const {
    auto texts = TRY(optionalStringMap(key));
    if (!texts) return std::nullopt;
    for (auto& [name, text] : *texts) {
        auto bytes = base64Decode(text);
        if (!bytes) return std::unexpected(invalid(key, "holds “" + name + "”, which is not valid Base64"));
        text = std::move(*bytes);
    }
    return texts;
}

Result<std::vector<std::string>> JsonFields::stringArray(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_array()) return std::unexpected(invalid(key, "must be an array of strings"));
    std::vector<std::string> strings;
    for (const auto& element : *value) {
        if (!element.is_string()) return std::unexpected(invalid(key, "must hold only strings"));
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

Result<std::vector<std::pair<const nlohmann::json*, std::string>>>
JsonFields::array(std::string_view key) const {
    auto elements = TRY(optionalArray(key));
    if (!elements) return std::unexpected(missing(key));
    return std::move(*elements);
}

Result<std::optional<std::vector<std::pair<const nlohmann::json*, std::string>>>>
JsonFields::optionalArray(std::string_view key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_array()) return std::unexpected(invalid(key, "must be an array"));
    std::vector<std::pair<const nlohmann::json*, std::string>> elements;
    elements.reserve(value->size());
    std::string base = pathOf(key);
    for (std::size_t i = 0; i < value->size(); ++i)
        elements.emplace_back(&(*value)[i], base + "[" + std::to_string(i) + "]");
    return elements;
}

} // namespace morvex
