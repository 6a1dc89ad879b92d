/*
 * Checks the command bar's decisions without opening a window: which commands a query lists, where
 * the arrow keys move the choice, what Return does, and what a refused prompt says. The functions
 * under test take plain values, so a tab's state is given as a CommandBarFacts and a choice as an
 * optional row index. An empty index means that no row is picked; the blank flag then settles
 * whether Return runs the first row or sends the text. The case tables run in loops, with a trace
 * that names the failing case.
 */
#include "app/CommandBarSearch.h"

#include "app/CommandBarCommands.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace morvex {
namespace {

using Id = CommandBarCommand::Id;

std::vector<std::string> listedNames(std::string_view query, const CommandBarFacts& facts) {
    std::vector<std::string> names;
    for (const auto& command : CommandBarSearch::filter(query, facts))
        names.emplace_back(command.name);
    return names;
}

// Both side panels shown, two items on the page, one selected.
CommandBarFacts editingFacts() {
    // Two items is the smallest page here that offers the stacking commands, as the one-item case
    // below shows. The panel flags left out take their defaults.
    return {.editsAccepted = true, .hasCanvasSelection = true, .pageItemCount = 2};
}

// The cases expect every word of a query to match, in whatever case, with outer white space
// dropped. "BRING backward" leaves just sendBackward: its title lacks "bring", so that word is
// found in its other texts, while bringForward fails on "backward".
TEST(CommandBarSearchTest, FiltersByTitleDetailAndSearchWordsKeepingTheTableOrder) {
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"",
         {"newFile", "comment", "newDesign", "bringForward", "sendBackward", "bringToFront", "sendToBack",
          "fitCanvas", "hideSidebars"}},
        {" \n\t ",
         {"newFile", "comment", "newDesign", "bringForward", "sendBackward", "bringToFront", "sendToBack",
          "fitCanvas", "hideSidebars"}},
        {"zoom", {"fitCanvas"}},
        {"  Fit All\n", {"fitCanvas"}},
        {"toggle", {"hideSidebars"}},
        {"BRING backward", {"sendBackward"}},
        {"bring to back", {"sendToBack"}},
        // Matches in titles and details alike; the order stays the table's, not by relevance.
        {"front", {"bringToFront"}},
        {"selected canvas objects", {"bringForward", "sendBackward", "bringToFront", "sendToBack"}},
        {"frame", {"newDesign"}},
        {"html", {"newDesign"}},
        {"xyzzy", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("query \"" + c.query + "\"");
        EXPECT_EQ(listedNames(c.query, editingFacts()), c.expected);
    }
}

TEST(CommandBarSearchTest, ListsOnlyTheCommandsTheTabCanRunNow) {
    struct Case {
        const char* situation;
        CommandBarFacts facts;
        bool stacking;
        bool show;
        bool hide;
    };
    // After the text, the facts are edits accepted, canvas selection, page item count, library
    // hidden and inspector hidden. Stacking needs the first two and at least two items. Show is
    // offered when a panel is hidden and hide when one is shown, so a single hidden panel gives
    // both.
    const Case cases[] = {
        {"both panels shown", editingFacts(), true, false, true},
        {"library hidden", {true, true, 2, true, false}, true, true, true},
        {"inspector hidden", {true, true, 2, false, true}, true, true, true},
        {"both hidden", {true, true, 2, true, true}, true, true, false},
        {"nothing selected", {true, false, 2, false, false}, false, false, true},
        {"one item on the page", {true, true, 1, false, false}, false, false, true},
        {"file in conflict", {false, true, 5, false, false}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto names = listedNames("", c.facts);
        auto has = [&](const char* name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        for (const char* stacking : {"bringForward", "sendBackward", "bringToFront", "sendToBack"})
            EXPECT_EQ(has(stacking), c.stacking) << stacking;
        EXPECT_EQ(has("showSidebars"), c.show);
        EXPECT_EQ(has("hideSidebars"), c.hide);
        // These four stay listed in all the cases, even for a file in conflict.
        EXPECT_TRUE(has("newFile") && has("comment") && has("newDesign") && has("fitCanvas"));
    }
}

// With blank text the rows form a ring, and no choice counts as row 0: Up gives (0 - 1) mod 5 = 4
// and Down gives 1. With text the send row is one more stop between the last row and the first, so
// three rows make a ring of four.
TEST(CommandBarSearchTest, ArrowsWrapWithoutTextAndReturnToTheSendRowWithText) {
    struct Case {
        const char* situation;
        std::optional<std::size_t> chosen;
        int step;
        bool blank;
        std::size_t rows;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"blank: Up from no choice is the last row", std::nullopt, -1, true, 5, 4},
        {"blank: Down from no choice is the second row", std::nullopt, 1, true, 5, 1},
        {"blank: Down from the last wraps to the first", 4, 1, true, 5, 0},
        {"blank: Up from the first wraps to the last", 0, -1, true, 5, 4},
        {"text: Down from the send row is the first row", std::nullopt, 1, false, 3, 0},
        {"text: Up from the send row is the last row", std::nullopt, -1, false, 3, 2},
        {"text: Down moves on", 1, 1, false, 3, 2},
        {"text: Down past the last is the send row", 2, 1, false, 3, std::nullopt},
        {"text: Up past the first is the send row", 0, -1, false, 3, std::nullopt},
        {"no rows: nothing moves", std::nullopt, 1, false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(CommandBarSearch::moved(c.chosen, c.step, c.blank, c.rows), c.expected);
    }

    // Down through three rows with text: 0, 1, 2, the send row, then 0 again.
    std::optional<std::size_t> chosen;
    std::vector<std::optional<std::size_t>> visited;
    // Five presses go once round the four stops and one further, each starting from the result of
    // the press before.
    for (int press = 0; press < 5; ++press)
        visited.push_back(chosen = CommandBarSearch::moved(chosen, 1, false, 3));
    EXPECT_EQ(visited, (std::vector<std::optional<std::size_t>>{0, 1, 2, std::nullopt, 0}));
}

TEST(CommandBarSearchTest, ReturnRunsTheCurrentRowOrOffersTheTextToTheAgent) {
    using CommandBarSearch::submission;
    // Any outcome other than running a row becomes an empty optional, so a wrong outcome fails the
    // comparison instead of throwing.
    auto runs = [](const CommandBarSearch::Submission& result) -> std::optional<std::size_t> {
        if (auto* row = std::get_if<CommandBarSearch::RunRow>(&result)) return row->index;
        return std::nullopt;
    };
    auto sends = [](const CommandBarSearch::Submission& result) {
        return std::holds_alternative<CommandBarSearch::SendPrompt>(result);
    };
    // A blank query runs the first row, which is always New File.
    EXPECT_EQ(runs(submission(std::nullopt, true, 9)), 0u);
    EXPECT_EQ(std::string(CommandBarSearch::filter("", {}).front().name), "newFile");
    // Text that matches commands still goes to the agent until a row is picked.
    EXPECT_TRUE(sends(submission(std::nullopt, false, 3)));
    EXPECT_EQ(runs(submission(2, false, 3)), 2u);
    // Text that matches nothing: the prompt.
    EXPECT_TRUE(sends(submission(std::nullopt, false, 0)));
    // Blank text with no rows leaves nothing to run and nothing to send.
    EXPECT_TRUE(std::holds_alternative<CommandBarSearch::DoNothing>(submission(std::nullopt, true, 0)));

    // The current row agrees with what Return would run: row 0 for blank text, none for text
    // without a pick, otherwise the picked row.
    EXPECT_EQ(CommandBarSearch::currentRow(std::nullopt, true, 4), 0u);
    EXPECT_EQ(CommandBarSearch::currentRow(std::nullopt, false, 4), std::nullopt);
    EXPECT_EQ(CommandBarSearch::currentRow(3, false, 4), 3u);
}

// The reasons have an order: a loading thread hides a busy agent, and both hide the reported
// issue, so "broken" appears in neither of the first two messages. The general sentence is left
// for a refusal without an issue.
TEST(CommandBarSearchTest, ARefusedPromptSaysWhy) {
    using CommandBarSearch::sendFailure;
    EXPECT_EQ(sendFailure(true, true, "broken"), "Wait for the thread to load, then press Return.");
    EXPECT_EQ(sendFailure(false, true, "broken"),
              "The agent is busy. Press Return when the current turn finishes.");
    EXPECT_EQ(sendFailure(false, false, "Codex is not installed."), "Codex is not installed.");
    EXPECT_EQ(sendFailure(false, false, std::nullopt), "Couldn’t send the prompt.");
}

TEST(CommandBarSearchTest, StackingCommandsNameTheirUndoStepsAfterTheirTitles) {
    // The undo history shows these titles, so they are part of what a person reads.
    EXPECT_EQ(commandBarCommand(Id::bringForward).title, "Bring Forward");
    EXPECT_EQ(commandBarCommand(Id::sendBackward).title, "Send Backward");
    EXPECT_EQ(commandBarCommand(Id::bringToFront).title, "Bring to Front");
    EXPECT_EQ(commandBarCommand(Id::sendToBack).title, "Send to Back");
}

} // namespace
} // namespace morvex
