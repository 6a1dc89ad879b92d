/*
 * Writes a thread's entries as a plain text recap under a fixed heading. It walks from the newest
 * entry backwards, collecting shortened lines while they fit the byte budget, then writes the
 * collected lines in reverse so that the recap reads oldest first.
 */
#include "agent/AgentThreadRecap.h"

#include <algorithm>

namespace morvex {

namespace {

constexpr std::string_view kRecapHeading =
    "This conversation continues an earlier session that could not be resumed. What was said so far:";
constexpr std::string_view kRecapOmitted = "(Earlier messages are left out.)";

// At most `limit` bytes of `text`, never cutting a UTF-8 sequence in two.
std::string recapPrefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte dropped. While it is a continuation byte the cut moves back to
    // its lead byte: "aé" is three bytes, and a limit of 2 keeps only "a".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "…";
}

std::string recapLine(const AgentConversationEntry& entry, std::size_t limit) {
    switch (entry.kind) {
    case AgentConversationEntry::Kind::user:
        return "Person: " + recapPrefix(entry.text, limit);
    case AgentConversationEntry::Kind::reply:
        return "Agent: " + recapPrefix(entry.text, limit);
    case AgentConversationEntry::Kind::tool:
        // A tool gives its title and status but not its output, as in "Tool: ls (completed)".
        return "Tool: " + recapPrefix(entry.title, limit) +
               (entry.status.empty() ? "" : " (" + entry.status + ")");
    }
    return {};
}

} // namespace

std::string AgentThreadRecap::text(const std::vector<AgentConversationEntry>& entries, std::size_t limit) {
    if (entries.empty()) return {};
    // One entry never takes more than half the room, so a long reply does
    // not push out everything before it.
    const std::size_t entryLimit = std::max<std::size_t>(limit / 2, 1);
    std::vector<std::string> kept;
    // The heading is paid for out of the same budget as the lines.
    std::size_t used = kRecapHeading.size();
    bool omitted = false;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        auto line = recapLine(*entry, entryLimit);
        // The extra byte is the line feed written before each line.
        if (used + line.size() + 1 > limit) {
            omitted = true;
            // Stops at the first line that does not fit instead of trying smaller, older ones, so
            // the kept entries are an unbroken run up to the newest.
            break;
        }
        used += line.size() + 1;
        kept.push_back(std::move(line));
    }
    std::string recap(kRecapHeading);
    if (omitted) recap += "\n" + std::string(kRecapOmitted);
    for (auto line = kept.rbegin(); line != kept.rend(); ++line)
        recap += "\n" + *line;
    return recap;
}

} // namespace morvex
