#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

struct JsonWriteOptions {
    // One member per line, nested levels indented by two blanks.
    bool pretty = false;
    // Peers that read "\/" expect it; our own files do not need it.
    bool escapeSlashes = false;
};

// The one JSON writer of the code base. Keys come out in ascending byte order
// for nlohmann::json (sorted by construction) and in insertion order for
// nlohmann::ordered_json. Whole doubles are written without a fraction, other
// doubles in the shortest form that reads back to the same value. A non-finite
// number or a string that is not UTF-8 fails the whole write.
Result<std::string> writeJson(const nlohmann::json& value, JsonWriteOptions options = {});
Result<std::string> writeJson(const nlohmann::ordered_json& value, JsonWriteOptions options = {});

// Arrays and objects nested deeper than this are refused before parsing:
// copying, comparing or writing such a value recurses once per level, and
// outside input could otherwise end the process with a stack overflow.
inline constexpr int kMaxJsonDepth = 512;

// Parses UTF-8 JSON text; a syntax error, or nesting deeper than
// `kMaxJsonDepth`, becomes an Error, never an exception.
Result<nlohmann::json> parseJson(std::string_view text);

// Whether `text` opens more than `limit` arrays or objects inside one another
// (brackets inside strings do not count). Linear and allocation-free.
bool jsonNestsDeeperThan(std::string_view text, int limit);

} // namespace morvex
