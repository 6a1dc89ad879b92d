#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// A story control's value as an item stores it: plain text, or a typed value
// written "@morvex-json:" followed by JSON.
struct StoryControlValue {
    static constexpr std::string_view kTypedPrefix = "@morvex-json:";
    // A stored value is kept in the document and sent into a page on every
    // load; a pasted novel belongs in a file, not an arg.
    static constexpr std::size_t kMaxEncodedBytes = 64 * 1024;

    // The typed values whose JSON parses (a bare number, string or literal
    // counts), each as its JSON value; plain and unreadable values are left out.
    static std::map<std::string, nlohmann::json> typed(const StringMap& values);

    // The typed form of a value: the prefix and the value's JSON text. Fails
    // for a non-finite number, text that is not UTF-8, or a result over
    // kMaxEncodedBytes.
    static Result<std::string> encode(const nlohmann::json& value);
    static std::string encodeBoolean(bool on) { return std::string(kTypedPrefix) + (on ? "true" : "false"); }
    // Text as a person typed it into a number field: the whole text must read
    // as a C-locale floating-point number (decimal or hexadecimal), with no
    // blank before it and nothing after it, and the number must be finite.
    static Result<std::string> encodeNumber(std::string_view text);
    // Text as typed into a text field, as a JSON string.
    static Result<std::string> encodeText(std::string_view text);
    // A CSS colour as typed into a colour field, as a JSON string; text that
    // is no colour is refused.
    static Result<std::string> encodeColour(std::string_view text);

    // The number the text reads as by encodeNumber's rule, finite or not.
    static std::optional<double> readNumber(std::string_view text);
};

} // namespace morvex
