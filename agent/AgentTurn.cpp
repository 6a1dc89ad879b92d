/*
 * Turns a flat list of conversation entries into turns and derives from each turn the texts and
 * counts a view shows. The last tool entry is the dividing line: replies before it are progress,
 * replies after it are the answer. Results are computed anew from the entries on each call and
 * returned as copies, so nothing here needs refreshing when a turn grows.
 */
#include "agent/AgentTurn.h"

#include <cmath>

namespace morvex {

std::vector<AgentConversationEntry> AgentTurn::tools() const {
    std::vector<AgentConversationEntry> tools;
    for (const auto& entry : entries)
        if (entry.kind == AgentConversationEntry::Kind::tool) tools.push_back(entry);
    return tools;
}

std::vector<AgentTurn> AgentTurn::group(const std::vector<AgentConversationEntry>& entries) {
    std::vector<AgentTurn> turns;
    for (const auto& entry : entries) {
        if (entry.kind == AgentConversationEntry::Kind::user)
            turns.push_back(AgentTurn{entry, {}});
        else if (!turns.empty())
            turns.back().entries.push_back(entry);
    }
    return turns;
}

} // namespace morvex

namespace morvex {
namespace {

// Counts down with i one above the index, so the unsigned counter stops at 0 instead of wrapping;
// an empty list gives nullopt.
std::optional<std::size_t> lastToolPosition(const std::vector<AgentConversationEntry>& entries) {
    for (std::size_t i = entries.size(); i > 0; --i)
        if (entries[i - 1].kind == AgentConversationEntry::Kind::tool) return i - 1;
    return std::nullopt;
}

// Whole minutes and seconds, abbreviated, zero units left out: "1m 15s".
std::string workedDuration(double seconds) {
    // The cast drops the fraction: 75.9 becomes 75, then 1 minute and 15 seconds. Hours are not
    // split off, so 3600 gives "60m".
    auto total = static_cast<long long>(seconds);
    auto minutes = total / 60;
    auto rest = total % 60;
    std::string text;
    if (minutes > 0) text = std::to_string(minutes) + "m";
    if (rest > 0) text += (text.empty() ? "" : " ") + std::to_string(rest) + "s";
    return text.empty() ? "0s" : text;
}

} // namespace

std::vector<AgentConversationEntry> AgentTurn::progress() const {
    std::vector<AgentConversationEntry> messages;
    auto last = lastToolPosition(entries);
    if (!last) return messages;
    for (std::size_t i = 0; i < *last; ++i)
        if (entries[i].kind == AgentConversationEntry::Kind::reply) messages.push_back(entries[i]);
    return messages;
}

std::string AgentTurn::reply() const {
    auto last = lastToolPosition(entries);
    std::string text;
    // A flag rather than a test for empty text, so a first reply whose text is empty still gets
    // the separator after it.
    bool first = true;
    // With no tool entry the answer starts at index 0, which matches progress() returning nothing
    // in that case.
    for (std::size_t i = last ? *last + 1 : 0; i < entries.size(); ++i) {
        if (entries[i].kind != AgentConversationEntry::Kind::reply) continue;
        if (!first) text += "\n\n";
        text += entries[i].text;
        first = false;
    }
    return text;
}

std::optional<AgentConversationEntry> AgentTurn::currentTool() const {
    auto all = tools();
    // Searched from the back, so of several unfinished calls the newest wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->status == "pending" || it->status == "in_progress") return *it;
    if (all.empty()) return std::nullopt;
    return all.back();
}

std::size_t AgentTurn::failures() const {
    std::size_t count = 0;
    for (const auto& entry : entries)
        if (entry.kind == AgentConversationEntry::Kind::tool && entry.status == "failed") ++count;
    return count;
}

std::string AgentTurn::activityTitle(bool running) const {
    auto count = tools().size();
    if (running) return "Activity \u00B7 " + std::to_string(count);
    auto elapsed = prompt.elapsed;
    // Besides missing and short times this turns away NaN and infinity, which workedDuration()
    // could not cast to an integer.
    if (!elapsed || !std::isfinite(*elapsed) || *elapsed < 1)
        return count == 1 ? "1 tool call" : std::to_string(count) + " tool calls";
    return "Worked for " + workedDuration(*elapsed);
}

} // namespace morvex
