#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The kit's text rules for numbers and CSS lengths. Inspector values travel
// as text; every number a kit widget shows is written by `number`.
namespace InspectorValue {

// What a multiple selection whose members disagree shows; never scrubbed or stepped.
inline constexpr std::string_view kMixed = "Mixed";

// Committed value texts longer than this are refused: a pasted megabyte in a
// one-line field is a mistake, and every owner would have to parse it.
inline constexpr std::size_t kMaxTextLength = 64 * 1024;

// The whole text as a C-locale floating-point number (sign, point, exponent);
// blanks, units or anything else make it unreadable, as does a value out of
// range. "inf" and "nan" read but are not finite.
std::optional<double> readNumber(std::string_view text);
// readNumber, when the result is finite.
std::optional<double> readFiniteNumber(std::string_view text);

// Display text of a number: at most two decimals, no trailing zeros, never
// "-0"; "Mixed" for a value that is not finite.
std::string number(double value);

// Top, right, bottom and left of a CSS box shorthand; "Mixed" four times for
// a text of no or more than four parts.
std::array<std::string, 4> edges(std::string_view text);

// Field text of a CSS length or angle: "px"/"deg" dropped from numbers,
// `autoText` for the keywords auto, normal and none, other texts unchanged.
std::string dimension(std::string_view text, std::string_view autoText);

// The value shared by all entries, else "Mixed" (also for none).
std::string uniform(const std::vector<std::string>& values);

// The CSS value of typed text: "auto", a number followed by `unit`, or the
// trimmed text itself.
std::string cssDimension(std::string_view text, std::string_view unit);

// `text` without leading and trailing white space and new lines.
std::string_view trimmed(std::string_view text);

} // namespace InspectorValue

} // namespace morvex
