#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace morvex {

// The commands the command bar offers, in the order it lists them. Each runs
// through the application action named `action` ("app." + action), the same
// action a menu item or key of that command runs, so the bar never keeps a
// second way of doing what the menus do.
struct CommandBarCommand {
    enum class Id {
        newFile,
        comment,
        newDesign,
        bringForward,
        sendBackward,
        bringToFront,
        sendToBack,
        fitCanvas,
        showSidebars,
        hideSidebars,
    };
    // When the bar lists the command.
    enum class Availability {
        always,
        // Edits are accepted, something is selected and the page holds two items or more.
        stacking,
        // At least one side panel is hidden.
        somePanelHidden,
        // At least one side panel is shown.
        somePanelShown,
    };

    Id id;
    // The stable text form of `id`.
    std::string_view name;
    std::string_view action;
    std::string_view title;
    std::string_view detail;
    // A symbol name of platform/SymbolIcons.
    std::string_view symbol;
    // The key drawn at the row's end; the bar binds nothing to it.
    std::string_view chip;
    // More words a search finds the command by.
    std::string_view searchWords;
    Availability availability;
};

// What availability depends on, read from the tab when the bar lists its commands.
struct CommandBarFacts {
    bool editsAccepted = true;
    bool hasCanvasSelection = false;
    std::size_t pageItemCount = 0;
    bool librarySidebarCollapsed = false;
    bool inspectorCollapsed = false;
};

std::span<const CommandBarCommand> commandBarCommands();
const CommandBarCommand& commandBarCommand(CommandBarCommand::Id id);
bool isAvailable(const CommandBarCommand& command, const CommandBarFacts& facts);

} // namespace morvex
