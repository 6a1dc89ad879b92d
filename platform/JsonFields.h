#pragma once

#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// Reads the members of one JSON object the way every stored record is read:
// null counts as missing, unknown keys are ignored, and a wrong type fails with
// the member's path ("items[2].content.type") in the message.
class JsonFields {
  public:
    static Result<JsonFields> of(const nlohmann::json& value, std::string path);

    // The member, or nullptr when it is missing or null.
    const nlohmann::json* find(std::string_view key) const;
    std::string pathOf(std::string_view key) const;
    Error invalid(std::string_view key, std::string_view reason) const;

    Result<std::string> string(std::string_view key) const;
    Result<std::optional<std::string>> optionalString(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::optional<double>> optionalNumber(std::string_view key) const;
    Result<std::optional<std::int64_t>> optionalInteger(std::string_view key) const;
    Result<std::optional<bool>> optionalBool(std::string_view key) const;
    Result<Uuid> uuid(std::string_view key) const;
    Result<std::optional<Uuid>> optionalUuid(std::string_view key) const;
    // Seconds since 2001-01-01 UTC.
    Result<Date> date(std::string_view key) const;
    Result<std::optional<std::map<std::string, std::string>>> optionalStringMap(std::string_view key) const;
    // An object whose values are Base64 texts, decoded to bytes.
    Result<std::optional<std::map<std::string, std::string>>> optionalBytesMap(std::string_view key) const;
    Result<std::vector<std::string>> stringArray(std::string_view key) const;
    // The elements of a required array, each with its path ("items[3]").
    Result<std::vector<std::pair<const nlohmann::json*, std::string>>> array(std::string_view key) const;
    Result<std::optional<std::vector<std::pair<const nlohmann::json*, std::string>>>>
    optionalArray(std::string_view key) const;

  private:
    JsonFields(const nlohmann::json& object, std::string path) : m_object(&object), m_path(std::move(path)) {}
    Error missing(std::string_view key) const;

    const nlohmann::json* m_object;
    std::string m_path;
};

// JSON number for a date: seconds since 2001-01-01 UTC, with its fraction.
inline nlohmann::json dateToJson(Date date) {
    return date.secondsSinceReferenceDate;
}

} // namespace morvex
