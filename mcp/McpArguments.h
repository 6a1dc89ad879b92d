#pragma once

#include "mcp/McpError.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Tool arguments are read loosely: a value of another JSON type than the
// argument's counts as absent, and booleans and numbers stand in for each
// other (true and false are 1 and 0; 1 and 0 are true and false). No reader
// fails for extra or unknown arguments.

// Non-empty text (blanks count as content), else "Missing <key>".
McpResult<std::string> requiredString(const nlohmann::json& arguments, std::string_view key);
// Any text, the empty text included.
std::optional<std::string> stringArgument(const nlohmann::json& arguments, std::string_view key);
// A path, read as stringArgument() reads text. Every tool reads its paths
// here: one holding a NUL or another control character is refused before it
// reaches the file system ("The <key> “…” holds a control character; …").
McpResult<std::optional<std::string>> pathArgument(const nlohmann::json& arguments, std::string_view key);
// A path read by pathArgument() that names a file inside the project, which
// a hidden name (".git/x.css") or a climb above it ("../x.css") never does:
// the project's reader would refuse it later without a word.
McpResult<std::optional<std::string>> projectPathArgument(const nlohmann::json& arguments,
                                                          std::string_view key);
// The same as pathArgument(), required and not empty, else "Missing <key>".
McpResult<std::string> requiredPathArgument(const nlohmann::json& arguments, std::string_view key);
std::optional<double> numberArgument(const nlohmann::json& arguments, std::string_view key);
// A number with a whole value; 2.5 counts as absent.
std::optional<std::int64_t> integerArgument(const nlohmann::json& arguments, std::string_view key);
// true, false, or the numbers 1 and 0.
std::optional<bool> booleanArgument(const nlohmann::json& arguments, std::string_view key);
// An object as text to text: texts kept, booleans as "true"/"false", numbers
// as their decimal text; other members dropped. Empty when absent.
std::map<std::string, std::string> stringDictArgument(const nlohmann::json& arguments, std::string_view key);

} // namespace morvex
