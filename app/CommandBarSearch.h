#pragma once

#include "app/CommandBarCommands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvex {

// What the command bar lists for its text, and where its arrow keys and
// Return lead. The text filters without ranking: commands keep their order,
// and text that picks no row is a prompt for the agent.
namespace CommandBarSearch {

// The text without blanks and line breaks at either end.
std::string trimmed(std::string_view query);

// The available commands whose title, detail or search words contain the
// trimmed query, ignoring case; all available
// commands for a blank query.
std::vector<CommandBarCommand> filter(std::string_view query, const CommandBarFacts& facts);

// The row drawn as current and run by Return: the chosen row; without a
// choice the first row for a blank query, and none (the send row) otherwise.
std::optional<std::size_t> currentRow(const std::optional<std::size_t>& chosen, bool queryIsBlank,
                                      std::size_t rowCount);

// The chosen row after an arrow key (`step` −1 up, +1 down). A blank query
// wraps around the rows; with a query, moving past either end goes back to
// the send row (none).
std::optional<std::size_t> moved(const std::optional<std::size_t>& chosen, int step, bool queryIsBlank,
                                 std::size_t rowCount);

struct RunRow {
    std::size_t index;
};
struct SendPrompt {};
struct DoNothing {};
using Submission = std::variant<RunRow, SendPrompt, DoNothing>;
// What Return does.
Submission submission(const std::optional<std::size_t>& chosen, bool queryIsBlank, std::size_t rowCount);

// The sentence shown under the send row when the agent refused the prompt.
std::string sendFailure(bool historyLoading, bool busy, const std::optional<std::string>& issue);

} // namespace CommandBarSearch
} // namespace morvex
