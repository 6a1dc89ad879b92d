/*
 * Words a tool call for one transcript row. The summary takes the title's first non-empty line,
 * then either turns an MCP tool's name into words, returns a short line unchanged, or cuts a long
 * one at a character boundary with its kind in front. The helpers pass views into the title, which
 * must outlive them.
 */
#include "agent/AgentToolRow.h"

#include "agent/Graphemes.h"

#include <array>
#include <cctype>
#include <optional>

namespace morvex {
namespace {

// The code points that end a line: LF, VT, FF, CR, NEL, LS and PS.
std::size_t toolLineBreakLength(std::string_view text, std::size_t at) {
    // The position must lie inside the text. A result of zero means that no line break starts
    // there.
    auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    auto rest = text.substr(at);
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

std::optional<std::string_view> firstToolTitleLine(std::string_view title) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < title.size();) {
        if (auto length = toolLineBreakLength(title, i)) {
            // Empty lines are skipped by moving the start past each break: "\n\nls\nx" gives "ls".
            // A CR LF pair counts as two breaks with an empty line between them.
            if (i > start) return title.substr(start, i - start);
            i += length;
            start = i;
        } else {
            // Stepping by single bytes cannot match inside another character, since the multi-byte
            // breaks begin with a UTF-8 lead byte.
            ++i;
        }
    }
    if (start < title.size()) return title.substr(start);
    return std::nullopt;
}

// "get_selection" → "Get Selection": each word's first letter upper case,
// the rest lower case.
std::string capitalisedToolName(std::string_view name) {
    std::string words;
    bool wordStart = true;
    for (char c : name) {
        if (c == '_') c = ' ';
        // The character functions need a value in the range of unsigned char; a negative char
        // would be undefined behaviour.
        auto byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            wordStart = true;
            words += c;
            continue;
        }
        words += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return words;
}

std::string_view toolKindPrefix(const std::optional<std::string>& kind) {
    if (!kind) return {};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPrefixes{{
        {"execute", "Run \u00B7 "},
        {"read", "Read \u00B7 "},
        {"edit", "Edit \u00B7 "},
        {"search", "Search \u00B7 "},
    }};
    for (const auto& [name, prefix] : kPrefixes)
        if (*kind == name) return prefix;
    return {};
}

} // namespace

std::string AgentToolRow::summary(const AgentConversationEntry& tool) {
    auto line = firstToolTitleLine(tool.title);
    if (!line) return "Tool";
    if (line->starts_with("mcp__")) {
        // The prefix guarantees that a "__" is found. "mcp__canvas__get_selection" leaves
        // "get_selection", which becomes "Get Selection".
        auto last = line->rfind("__");
        return capitalisedToolName(line->substr(last + 2));
    }
    // One cluster over the limit is enough to tell that the line is too long.
    auto characters = graphemeClusters(*line, kSummaryLength + 1);
    if (characters.size() <= kSummaryLength) return std::string(*line);
    // The clusters are views into the line, so pointer difference gives the byte where the 70th
    // ends, and the cut never splits a character. A line of 76 characters keeps 70, while one of
    // 75 stays whole.
    auto& lastKept = characters[kCutLength - 1];
    auto cutEnd = static_cast<std::size_t>(lastKept.data() + lastKept.size() - line->data());
    return std::string(toolKindPrefix(tool.toolKind)) + std::string(line->substr(0, cutEnd)) + "\u2026";
}

std::string AgentToolRow::icon(std::string_view status) {
    if (status == "completed") return "checkmark.circle";
    if (status == "failed") return "exclamationmark.circle";
    if (status == "interrupted") return "stop.circle";
    // An unrecognised or empty status also gets this symbol.
    return "ellipsis.circle";
}

} // namespace morvex
