/*
 * Turns the loosely typed JSON of a tool call into C++ values, one key at a time. Lookup goes
 * through member(), and the readers build on each other: the path readers add text checks on top
 * of stringArgument(), and integerArgument() falls back to numberArgument(). Plain readers report
 * a missing or mistyped value as nullopt or an empty map, while the McpResult readers can also
 * fail with a message for the agent. Nothing is kept between calls.
 */
#include "mcp/McpArguments.h"

#include "platform/JsonWriter.h"
#include "platform/OutsidePaths.h"

#include <cmath>
#include <limits>

namespace morvex {

namespace {

// The pointer borrows from `arguments`, so it must not outlive them. A key holding JSON null still
// gives a non-null pointer; the callers' type checks turn that into absent.
const nlohmann::json* member(const nlohmann::json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

} // namespace

McpResult<std::string> requiredString(const nlohmann::json& arguments, std::string_view key) {
    auto text = stringArgument(arguments, key);
    if (!text || text->empty()) return mcpFail("Missing " + std::string(key));
    return *text;
}

std::optional<std::string> stringArgument(const nlohmann::json& arguments, std::string_view key) {
    const auto* value = member(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// An absent or non-text value is a success holding nullopt, so callers can tell "not given" from
// "refused".
McpResult<std::optional<std::string>> pathArgument(const nlohmann::json& arguments, std::string_view key) {
    auto text = stringArgument(arguments, key);
    if (!text) return std::nullopt;
    // About the request itself, so the agent is told to correct it.
    if (auto checked = checkPathText(*text, "The " + std::string(key)); !checked)
        return mcpFail(checked.error().message);
    return text;
}

McpResult<std::optional<std::string>> projectPathArgument(const nlohmann::json& arguments,
                                                          std::string_view key) {
    auto text = TRY(pathArgument(arguments, key));
    if (!text) return std::nullopt;
    if (auto checked = checkProjectPathText(*text, "The " + std::string(key)); !checked)
        return mcpFail(checked.error().message);
    return text;
}

McpResult<std::string> requiredPathArgument(const nlohmann::json& arguments, std::string_view key) {
    // TRY hands a refused path's own message straight back, so "Missing" is reported only for an
    // absent, mistyped or empty one.
    auto text = TRY(pathArgument(arguments, key));
    if (!text || text->empty()) return mcpFail("Missing " + std::string(key));
    return std::move(*text);
}

std::optional<double> numberArgument(const nlohmann::json& arguments, std::string_view key) {
    const auto* value = member(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    // A double holds whole numbers exactly only up to 2^53, which is why integerArgument() reads
    // JSON integers itself before coming here.
    if (value->is_number()) return value->get<double>();
    return std::nullopt;
}

std::optional<std::int64_t> integerArgument(const nlohmann::json& arguments, std::string_view key) {
    const auto* value = member(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    // Reached by floating-point values and booleans: 3.0 gives 3, true gives 1, and 2.5 is refused
    // because its truncation, 2, differs.
    auto number = numberArgument(arguments, key);
    // 2^63 is exact as a double, whereas the largest int64 would round up to it. So -2^63 is
    // accepted and 2^63 refused, which keeps the cast below within range.
    const double limit = std::ldexp(1.0, 63);
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || *number < -limit ||
        *number >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

std::optional<bool> booleanArgument(const nlohmann::json& arguments, std::string_view key) {
    const auto* value = member(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Compared as a double, so 1.0 counts as true; 2 or 0.5 matches neither value and reads as
    // absent.
    if (value->is_number()) {
        double number = value->get<double>();
        if (number == 1) return true;
        if (number == 0) return false;
    }
    return std::nullopt;
}

std::map<std::string, std::string> stringDictArgument(const nlohmann::json& arguments, std::string_view key) {
    std::map<std::string, std::string> result;
    const auto* value = member(arguments, key);
    if (!value || !value->is_object()) return result;
    for (const auto& [name, entry] : value->items()) {
        if (entry.is_string()) {
            result[name] = entry.get<std::string>();
        } else if (entry.is_boolean()) {
            result[name] = entry.get<bool>() ? "true" : "false";
        } else if (entry.is_number()) {
            // The JSON writer spells whole numbers without a fraction and
            // others in their shortest exact form, as agents wrote them.
            if (auto text = writeJson(entry)) result[name] = *text;
        }
    }
    return result;
}

} // namespace morvex
