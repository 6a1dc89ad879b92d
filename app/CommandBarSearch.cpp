/*
 * Works out which commands match the typed text, which row is current, where the arrow keys move
 * and what Return does. These are plain functions without state: the caller keeps the chosen row
 * and passes it in with the row count, and an empty choice stands for the first row or the send
 * row, depending on whether the query is blank.
 */
#include "app/CommandBarSearch.h"

#include "inspector/values/MenuSearch.h"

namespace morvex::CommandBarSearch {
namespace {

bool isBlankCharacter(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

std::string searchableText(const CommandBarCommand& command) {
    // The spaces keep the last word of one field from running into the first word of the next.
    return std::string(command.title) + " " + std::string(command.detail) + " " +
           std::string(command.searchWords);
}

} // namespace

std::string trimmed(std::string_view query) {
    while (!query.empty() && isBlankCharacter(query.front()))
        query.remove_prefix(1);
    while (!query.empty() && isBlankCharacter(query.back()))
        query.remove_suffix(1);
    return std::string(query);
}

std::vector<CommandBarCommand> filter(std::string_view query, const CommandBarFacts& facts) {
    std::string needle = trimmed(query);
    std::vector<CommandBarCommand> kept;
    for (const auto& command : commandBarCommands())
        if (isAvailable(command, facts) && MenuSearch::matches(searchableText(command), needle))
            kept.push_back(command);
    return kept;
}

std::optional<std::size_t> currentRow(const std::optional<std::size_t>& chosen, bool queryIsBlank,
                                      std::size_t rowCount) {
    // A choice left over from a longer list no longer counts.
    if (chosen) return *chosen < rowCount ? chosen : std::nullopt;
    if (queryIsBlank && rowCount > 0) return 0;
    return std::nullopt;
}

std::optional<std::size_t> moved(const std::optional<std::size_t>& chosen, int step, bool queryIsBlank,
                                 std::size_t rowCount) {
    if (rowCount == 0) return chosen;
    const auto count = static_cast<long long>(rowCount);
    // From the send row, down enters at the first row and up at the last.
    if (!chosen && !queryIsBlank) return step > 0 ? 0 : rowCount - 1;
    // With a blank query and no choice, row 0 is already current, so down goes to row 1.
    long long target = static_cast<long long>(chosen.value_or(0)) + step;
    if (!queryIsBlank) {
        if (target < 0 || target >= count) return std::nullopt;
        return static_cast<std::size_t>(target);
    }
    // Adding count handles a negative remainder: up from row 0 of 4 gives -1, then 3.
    return static_cast<std::size_t>(((target % count) + count) % count);
}

Submission submission(const std::optional<std::size_t>& chosen, bool queryIsBlank, std::size_t rowCount) {
    std::optional<std::size_t> index = chosen;
    if (!index && queryIsBlank) index = 0;
    // An index past the end falls through: text is sent as a prompt, a blank query does nothing.
    if (index && *index < rowCount) return RunRow{*index};
    if (!queryIsBlank) return SendPrompt{};
    return DoNothing{};
}

std::string sendFailure(bool historyLoading, bool busy, const std::optional<std::string>& issue) {
    // Loading and busy come before the reported issue, so that text shows only when neither holds.
    if (historyLoading) return "Wait for the thread to load, then press Return.";
    if (busy) return "The agent is busy. Press Return when the current turn finishes.";
    if (issue && !issue->empty()) return *issue;
    return "Couldn’t send the prompt.";
}

} // namespace morvex::CommandBarSearch
