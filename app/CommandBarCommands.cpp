/*
 * Holds the fixed table of command bar entries and decides which of them apply to a tab's present
 * state. Callers walk the table or look up one entry by id, then pass it with the current facts to
 * isAvailable, which keeps no state of its own.
 */
#include "app/CommandBarCommands.h"

#include <algorithm>
#include <array>

namespace morvex {
namespace {

using Id = CommandBarCommand::Id;
using Availability = CommandBarCommand::Availability;

// The size is written out: an eleventh row does not compile, while a missing one leaves an empty
// command at the end. Row order is the order in the bar.
constexpr std::array<CommandBarCommand, 10> kCommandBarCommands{{
    {Id::newFile, "newFile", "new-canvas", "New File", "Open a new Morvex window", "doc.badge.plus", "Ctrl+N",
     "", Availability::always},
    {Id::comment, "comment", "comment-tool", "Comment", "Place a comment on the canvas", "bubble.left", "C",
     "", Availability::always},
    {Id::newDesign, "newDesign", "new-frame", "New Frame", "Create an HTML frame", "rectangle.badge.plus", "",
     "", Availability::always},
    {Id::bringForward, "bringForward", "bring-forward", "Bring Forward",
     "Move the selected canvas objects up one level", "square.on.square", "", "", Availability::stacking},
    {Id::sendBackward, "sendBackward", "send-backward", "Send Backward",
     "Move the selected canvas objects down one level", "square.on.square", "", "Bring Backward",
     Availability::stacking},
    {Id::bringToFront, "bringToFront", "bring-to-front", "Bring to Front",
     "Move the selected canvas objects above all others", "square.2.layers.3d.top.filled", "", "",
     Availability::stacking},
    {Id::sendToBack, "sendToBack", "send-to-back", "Send to Back",
     "Move the selected canvas objects behind all others", "square.2.layers.3d.bottom.filled", "",
     "Bring to Back", Availability::stacking},
    {Id::fitCanvas, "fitCanvas", "fit-canvas", "Fit Canvas", "Zoom to fit all objects on this page",
     "arrow.up.left.and.arrow.down.right", "Ctrl+0", "Zoom to Fit Fit All", Availability::always},
    {Id::showSidebars, "showSidebars", "show-sidebars", "Show Sidebars", "Show the library and inspector",
     "sidebar.left", "", "Toggle Sidebars", Availability::somePanelHidden},
    {Id::hideSidebars, "hideSidebars", "hide-sidebars", "Hide Sidebars", "Hide the library and inspector",
     "sidebar.left", "", "Toggle Sidebars", Availability::somePanelShown},
}};

} // namespace

// The span points at constant data, so it stays valid for the whole run.
std::span<const CommandBarCommand> commandBarCommands() {
    return kCommandBarCommands;
}

// Every Id has a row, which the direct dereference relies on; a new Id needs its row before it is
// looked up.
const CommandBarCommand& commandBarCommand(CommandBarCommand::Id id) {
    return *std::find_if(kCommandBarCommands.begin(), kCommandBarCommands.end(),
                         [id](const CommandBarCommand& command) { return command.id == id; });
}

bool isAvailable(const CommandBarCommand& command, const CommandBarFacts& facts) {
    switch (command.availability) {
    case Availability::always:
        return true;
    case Availability::stacking:
        // With a single item on the page there is no other to move above or below.
        return facts.editsAccepted && facts.hasCanvasSelection && facts.pageItemCount >= 2;
    case Availability::somePanelHidden:
        // With one panel shown and the other hidden, this case and the next both hold, so Show
        // Sidebars and Hide Sidebars are listed together.
        return facts.librarySidebarCollapsed || facts.inspectorCollapsed;
    case Availability::somePanelShown:
        return !facts.librarySidebarCollapsed || !facts.inspectorCollapsed;
    }
    return false;
}

} // namespace morvex
