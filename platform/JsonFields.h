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

// How `BasicJsonFields` looks into one kind of parsed JSON value: `Found` is
// what a member lookup gives (empty when missing), `Held` how the object is
// kept. Specialised for nlohmann::json below and for the fast reader's
// elements in platform/JsonElementFields.h.
template <typename Node> struct JsonNodeAccess;

template <> struct JsonNodeAccess<nlohmann::json> {
    using Node = nlohmann::json;
    using Found = const Node*;
    using Held = const Node*;

    static Held hold(const Node& object) { return &object; }
    static bool isObject(const Node& value) { return value.is_object(); }
    static bool isArray(const Node& value) { return value.is_array(); }
    static Found member(Held object, std::string_view key);
    static std::optional<std::string_view> text(const Node& value);
    static std::optional<double> number(const Node& value);
    static std::optional<std::int64_t> exactInteger(const Node& value);
    static bool isIntegerBeyondInt64(const Node& value);
    static std::optional<bool> boolean(const Node& value);
    static std::vector<Found> elements(const Node& array);
    // Each member once, in ascending key order, until `visit` returns false.
    template <typename Visit> static void forEachMember(const Node& object, Visit visit) {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!visit(std::string_view(it.key()), *it)) return;
    }
};

// Reads the members of one JSON object the way every stored record is read:
// null counts as missing, unknown keys are ignored, a repeated key counts
// once with its last value, and a wrong type fails with the member's path
// ("items[2].content.type") in the message.
template <typename Node> class BasicJsonFields {
  public:
    using Access = JsonNodeAccess<Node>;
    using Found = typename Access::Found;

    static Result<BasicJsonFields> of(const Node& value, std::string path);
    // The fields of `value`, found as the member `key` of `parent`. Its path
    // is spelled out only when an error names it, which spares building one
    // for every record of a large document; `parent` and `key` must outlive
    // the result, as they do for a record read inside its parent's reading.
    static Result<BasicJsonFields> ofMember(const Node& value, const BasicJsonFields& parent,
                                            std::string_view key);
    // The same for element `index` of the array member `key` of `parent`.
    static Result<BasicJsonFields> ofElement(const Node& value, const BasicJsonFields& parent,
                                             std::string_view key, std::size_t index);

    // The member, or nothing when it is missing or null.
    Found find(std::string_view key) const;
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
    Result<std::vector<std::pair<Found, std::string>>> array(std::string_view key) const;
    Result<std::optional<std::vector<std::pair<Found, std::string>>>>
    optionalArray(std::string_view key) const;
    // The elements alone, for records read through `ofElement`.
    Result<std::optional<std::vector<Found>>> optionalElements(std::string_view key) const;

  private:
    BasicJsonFields(typename Access::Held object, std::string path)
        : m_object(std::move(object)), m_path(std::move(path)) {}
    BasicJsonFields(typename Access::Held object, const BasicJsonFields& parent, std::string_view key,
                    std::optional<std::size_t> index = std::nullopt)
        : m_object(std::move(object)), m_parent(&parent), m_keyInParent(key), m_indexInParent(index) {}
    Error missing(std::string_view key) const;
    std::string path() const;

    typename Access::Held m_object;
    std::string m_path;
    // Set instead of the path for fields read through `ofMember` or `ofElement`.
    const BasicJsonFields* m_parent = nullptr;
    std::string_view m_keyInParent;
    std::optional<std::size_t> m_indexInParent;
};

extern template class BasicJsonFields<nlohmann::json>;
using JsonFields = BasicJsonFields<nlohmann::json>;

// JSON number for a date: seconds since 2001-01-01 UTC, with its fraction.
inline nlohmann::json dateToJson(Date date) {
    return date.secondsSinceReferenceDate;
}

} // namespace morvex
