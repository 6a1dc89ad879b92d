/*
 * Turns the members of one JSON object into typed values, or into errors coded "json.field" that
 * name the member's path. Values are inspected through Access, so the same rules and messages hold
 * for whichever parser produced them. Lookups start at find, which gives nothing for a missing or
 * null member: the optional readers pass that on as an empty result, and the required ones turn it
 * into a missing error. Fields read inside a parent keep a pointer to it, and their path is put
 * together by walking up those pointers when it is asked for.
 */
#pragma once

// The member functions of BasicJsonFields, included only by the files that
// instantiate it for one kind of parsed value.

#include "platform/Base64.h"
#include "platform/JsonFields.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace morvex {

namespace json_fields_detail {

// Empty both for a value that is not a number and for one that is not finite, so callers report
// the two with one message.
template <typename Access, typename Node> std::optional<double> finiteNumber(const Node& value) {
    auto number = Access::number(value);
    // The parser turns out-of-range literals such as 1e400 into infinities.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

// "items[3]" for element 3 of "items".
inline std::string elementPath(std::string array, std::size_t index) {
    return array.append(1, '[').append(std::to_string(index)).append(1, ']');
}

} // namespace json_fields_detail

template <typename Node>
Result<BasicJsonFields<Node>> BasicJsonFields<Node>::of(const Node& value, std::string path) {
    // The type is tested before hold, because the fast reader's hold takes the object without
    // checking it.
    if (!Access::isObject(value))
        return fail("“" + (path.empty() ? std::string("(top level)") : path) + "” must be an object.",
                    "json.field");
    return BasicJsonFields(Access::hold(value), std::move(path));
}

template <typename Node>
Result<BasicJsonFields<Node>>
BasicJsonFields<Node>::ofMember(const Node& value, const BasicJsonFields& parent, std::string_view key) {
    if (!Access::isObject(value))
        return fail("“" + parent.pathOf(key) + "” must be an object.", "json.field");
    // No path is stored here: path() follows the parent pointer instead of reading m_path, which
    // stays empty.
    return BasicJsonFields(Access::hold(value), parent, key);
}

template <typename Node>
Result<BasicJsonFields<Node>> BasicJsonFields<Node>::ofElement(const Node& value,
                                                               const BasicJsonFields& parent,
                                                               std::string_view key, std::size_t index) {
    if (!Access::isObject(value))
        return fail("“" + json_fields_detail::elementPath(parent.pathOf(key), index) + "” must be an object.",
                    "json.field");
    return BasicJsonFields(Access::hold(value), parent, key, index);
}

template <typename Node> std::string BasicJsonFields<Node>::path() const {
    // Without a parent the stored path is the whole answer. Otherwise the parent spells its own
    // path first, up to the outermost fields: element 2 of "items" under an empty top path gives
    // "items", then "items[2]", and pathOf("content") on it gives "items[2].content".
    if (!m_parent) return m_path;
    std::string path = m_parent->pathOf(m_keyInParent);
    return m_indexInParent ? json_fields_detail::elementPath(std::move(path), *m_indexInParent) : path;
}

template <typename Node>
typename BasicJsonFields<Node>::Found BasicJsonFields<Node>::find(std::string_view key) const {
    return Access::member(m_object, key);
}

template <typename Node> std::string BasicJsonFields<Node>::pathOf(std::string_view key) const {
    std::string prefix = path();
    // At the top level the key stands alone, without a leading dot.
    if (prefix.empty()) return std::string(key);
    prefix.reserve(prefix.size() + 1 + key.size());
    prefix.append(1, '.').append(key);
    return prefix;
}

template <typename Node>
Error BasicJsonFields<Node>::invalid(std::string_view key, std::string_view reason) const {
    // The reason is the rest of a sentence that starts with the quoted path, and the full stop is
    // added here: "is missing" for key "id" reads “id” is missing.
    return Error{"“" + pathOf(key) + "” " + std::string(reason) + ".", "json.field"};
}

template <typename Node> Error BasicJsonFields<Node>::missing(std::string_view key) const {
    return invalid(key, "is missing");
}

template <typename Node> Result<std::string> BasicJsonFields<Node>::string(std::string_view key) const {
    // A member of the wrong type has already failed in the optional reader, so an empty value here
    // means missing or null.
    auto value = TRY(optionalString(key));
    if (!value) return std::unexpected(missing(key));
    return std::move(*value);
}

template <typename Node>
Result<std::optional<std::string>> BasicJsonFields<Node>::optionalString(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    auto text = Access::text(*value);
    if (!text) return std::unexpected(invalid(key, "must be a string"));
    // The text is a view into the parsed value; copying it lets the result outlive the parser or
    // tree.
    return std::string(*text);
}

template <typename Node> Result<double> BasicJsonFields<Node>::number(std::string_view key) const {
    auto value = TRY(optionalNumber(key));
    if (!value) return std::unexpected(missing(key));
    return *value;
}

template <typename Node>
Result<std::optional<double>> BasicJsonFields<Node>::optionalNumber(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    auto number = json_fields_detail::finiteNumber<Access>(*value);
    if (!number) return std::unexpected(invalid(key, "must be a finite number"));
    return number;
}

template <typename Node>
Result<std::optional<std::int64_t>> BasicJsonFields<Node>::optionalInteger(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    // Above the signed 64-bit range the reader keeps an unsigned number, which
    // must not wrap around into a negative one.
    if (Access::isIntegerBeyondInt64(*value)) return std::unexpected(invalid(key, "must be a whole number"));
    // Returned without passing through a double, which cannot hold every integer above 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (auto exact = Access::exactInteger(*value)) return *exact;
    // 7.0 is still the whole number 7; 7.5 and "7" are not integers.
    auto number = json_fields_detail::finiteNumber<Access>(*value);
    // The bound lies a little under 2^63, about 9.223e18, so the cast below cannot overflow. A
    // value such as 9.21e18 written with an exponent is refused, while the same number written as
    // plain digits was returned above.
    if (!number || *number != std::trunc(*number) || std::fabs(*number) > 9.2e18)
        return std::unexpected(invalid(key, "must be a whole number"));
    return static_cast<std::int64_t>(*number);
}

template <typename Node>
Result<std::optional<bool>> BasicJsonFields<Node>::optionalBool(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    auto flag = Access::boolean(*value);
    // This tests whether a boolean was found, not its value, so false passes. Numbers and strings
    // are not converted: 0 and "true" fail.
    if (!flag) return std::unexpected(invalid(key, "must be true or false"));
    return flag;
}

template <typename Node> Result<Uuid> BasicJsonFields<Node>::uuid(std::string_view key) const {
    auto value = TRY(optionalUuid(key));
    if (!value) return std::unexpected(missing(key));
    return *value;
}

template <typename Node>
Result<std::optional<Uuid>> BasicJsonFields<Node>::optionalUuid(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    auto text = Access::text(*value);
    // Text that does not parse gets its own message below, apart from a value that is not text at
    // all.
    if (!text) return std::unexpected(invalid(key, "must be a string"));
    auto id = Uuid::parse(*text);
    if (!id) return std::unexpected(invalid(key, "is not a UUID"));
    return id;
}

template <typename Node> Result<Date> BasicJsonFields<Node>::date(std::string_view key) const {
    // Reads the member itself rather than through number(), so that a wrong type is reported as a
    // bad date.
    auto value = find(key);
    if (!value) return std::unexpected(missing(key));
    auto number = json_fields_detail::finiteNumber<Access>(*value);
    if (!number) return std::unexpected(invalid(key, "must be a date given as a number of seconds"));
    return Date{*number};
}

template <typename Node>
Result<std::optional<std::map<std::string, std::string>>>
BasicJsonFields<Node>::optionalStringMap(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    // forEachMember relies on this test, as the fast reader's version takes the object unchecked.
    if (!Access::isObject(*value)) return std::unexpected(invalid(key, "must be an object of strings"));
    std::map<std::string, std::string> map;
    std::optional<Error> failure;
    // Members come in key order, so the first one that is not text is the
    // same one whichever reader parsed the object.
    Access::forEachMember(*value, [&](std::string_view name, const Node& member) {
        // A null inside the map is not text and fails, unlike a null member of the record, which
        // counts as missing.
        auto text = Access::text(member);
        if (!text) {
            // The callback can only say whether to go on, so the error is kept outside it and
            // returned after the walk.
            failure = invalid(key, "must hold only strings (“" + std::string(name) + "”)");
            return false;
        }
        // Keys arrive in ascending order, so the end is the right place for each one and the hint
        // spares a search of the map.
        map.emplace_hint(map.end(), std::string(name), std::string(*text));
        return true;
    });
    if (failure) return std::unexpected(std::move(*failure));
    return map;
}

template <typename Node>
Result<std::optional<std::map<std::string, std::string>>>
BasicJsonFields<Node>::optionalBytesMap(std::string_view key) const {
    // Type errors are reported by the string map reader, so only the decoding can fail from here
    // on.
    auto texts = TRY(optionalStringMap(key));
    if (!texts) return std::nullopt;
    for (auto& [name, text] : *texts) {
        auto bytes = base64Decode(text);
        if (!bytes) return std::unexpected(invalid(key, "holds “" + name + "”, which is not valid Base64"));
        // Bytes replace the text in the same entry, so the keys and the map itself are reused.
        text = std::move(*bytes);
    }
    return texts;
}

template <typename Node>
Result<std::vector<std::string>> BasicJsonFields<Node>::stringArray(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!Access::isArray(*value)) return std::unexpected(invalid(key, "must be an array of strings"));
    std::vector<std::string> strings;
    for (const auto& element : Access::elements(*value)) {
        auto text = Access::text(*element);
        // A null element fails here as well, since elements does not drop nulls. An empty array
        // passes and gives an empty vector.
        if (!text) return std::unexpected(invalid(key, "must hold only strings"));
        strings.emplace_back(*text);
    }
    return strings;
}

template <typename Node>
Result<std::vector<std::pair<typename BasicJsonFields<Node>::Found, std::string>>>
BasicJsonFields<Node>::array(std::string_view key) const {
    auto elements = TRY(optionalArray(key));
    // An empty array is a present value and passes; only a missing or null member fails here.
    if (!elements) return std::unexpected(missing(key));
    return std::move(*elements);
}

template <typename Node>
Result<std::optional<std::vector<typename BasicJsonFields<Node>::Found>>>
BasicJsonFields<Node>::optionalElements(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    if (!Access::isArray(*value)) return std::unexpected(invalid(key, "must be an array"));
    // Nulls stay in the list, so a position in it is also the index to give ofElement.
    return Access::elements(*value);
}

template <typename Node>
Result<std::optional<std::vector<std::pair<typename BasicJsonFields<Node>::Found, std::string>>>>
BasicJsonFields<Node>::optionalArray(std::string_view key) const {
    auto value = find(key);
    if (!value) return std::nullopt;
    if (!Access::isArray(*value)) return std::unexpected(invalid(key, "must be an array"));
    auto found = Access::elements(*value);
    std::vector<std::pair<Found, std::string>> elements;
    elements.reserve(found.size());
    // The part shared by all the paths is built once: for "items" it is "items[", and element 12
    // adds "12" and "]" to make "items[12]".
    std::string base = pathOf(key) + "[";
    // A 64-bit index has at most 20 digits, so the conversion always fits.
    char index[24];
    for (std::size_t i = 0; i < found.size(); ++i) {
        auto end = std::to_chars(index, index + sizeof index, i).ptr;
        std::string path;
        path.reserve(base.size() + static_cast<std::size_t>(end - index) + 1);
        // to_chars writes no terminating zero, so the digits are appended as the range up to end.
        path.append(base).append(index, end).push_back(']');
        elements.emplace_back(found[i], std::move(path));
    }
    return elements;
}

} // namespace morvex
