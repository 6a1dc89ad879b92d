/*
 * Translates the symbol names that the code uses into icon names of the desktop theme. One
 * constant table of literal pairs is the single source: symbolIcons hands out the whole of it, and
 * symbolIconName searches it for one symbol. Nothing changes the table at run time, so both can be
 * called from several threads without a lock. A symbol added to the table is known to both
 * functions at once, with no second list to keep in step.
 */
#include "platform/SymbolIcons.h"

#include <algorithm>
#include <array>

namespace morvex {
namespace {

// Names of Adwaita's symbolic icons; the table is checked against the theme
// installed on the build machine.
constexpr std::array kSymbolIcons = std::to_array<SymbolIcon>({
    // Kinds of canvas items.
    {"textformat", "format-text-plaintext-symbolic"},
    {"square", "checkbox-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"circle.grid.cross", "view-app-grid-symbolic"},
    {"square.dashed", "checkbox-mixed-symbolic"},
    {"circle.dashed", "radio-symbolic"},
    {"viewfinder", "view-fullscreen-symbolic"},
    // Preview notices.
    {"wifi.slash", "network-offline-symbolic"},
    {"network.slash", "network-wired-offline-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"link", "insert-link-symbolic"},
    {"questionmark.circle", "help-about-symbolic"},
    {"folder.badge.questionmark", "folder-saved-search-symbolic"},
    {"wrench.and.screwdriver", "applications-engineering-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"play.circle", "media-playback-start-symbolic"},
    // Buttons and controls.
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.triangle.branch", "network-workgroup-symbolic"},
    {"arrow.up", "go-up-symbolic"},
    {"bookmark.fill", "user-bookmarks-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"cloud", "weather-overcast-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.badge.plus", "document-new-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"eyedropper", "color-select-symbolic"},
    {"folder", "folder-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"line.3.horizontal.decrease", "view-sort-descending-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"paperclip", "mail-attachment-symbolic"},
    {"person.circle", "avatar-default-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"safari", "web-browser-symbolic"},
    {"sidebar.leading", "sidebar-show-symbolic"},
    {"sidebar.trailing", "sidebar-show-right-symbolic"},
    {"slider.horizontal.3", "emblem-system-symbolic"},
    {"sparkle", "starred-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"square.on.square", "edit-copy-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"exclamationmark.circle", "dialog-error-symbolic"},
    {"stop.circle", "media-playback-stop-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"hand.raised", "action-unavailable-symbolic"},
    {"scope", "find-location-symbolic"},
    {"square.and.pencil", "document-edit-symbolic"},
    {"bubble.left", "chat-message-new-symbolic"},
    {"bubble.left.and.text.bubble.right", "mail-reply-all-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"person.2", "system-users-symbolic"},
    {"xmark", "window-close-symbolic"},
    // Story controls.
    {"lock.fill", "system-lock-screen-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"line.3.horizontal", "list-drag-handle-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"xmark.circle.fill", "edit-clear-symbolic"},
    {"line.3.horizontal.decrease.circle", "view-sort-descending-symbolic"},
    // Command bar.
    {"rectangle.badge.plus", "list-add-symbolic"},
    {"square.2.layers.3d.top.filled", "go-top-symbolic"},
    {"square.2.layers.3d.bottom.filled", "go-bottom-symbolic"},
    {"arrow.up.left.and.arrow.down.right", "zoom-fit-best-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"command", "input-keyboard-symbolic"},
    {"arrow.up.circle", "mail-send-symbolic"},
    // The composer's dictation button: idle, and listening.
    {"mic", "audio-input-microphone-symbolic"},
    {"waveform", "microphone-sensitivity-high-symbolic"},
    // The update reminder and the tab strip's update button.
    {"arrow.down.to.line", "folder-download-symbolic"},
    {"arrow.down.circle", "software-update-available-symbolic"},
    // Design inspector header and layer menu.
    {"arrow.uturn.forward", "edit-redo-symbolic"},
    {"arrow.turn.up.left", "go-up-symbolic"},
    {"arrow.turn.down.right", "go-down-symbolic"},
    {"plus.square.on.square", "edit-copy-symbolic"},
    {"lock", "changes-prevent-symbolic"},
    {"lock.open", "changes-allow-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"doc.on.clipboard", "edit-paste-symbolic"},
    // Design properties panel.
    {"minus", "list-remove-symbolic"},
    {"angle", "object-rotate-right-symbolic"},
    {"circle.lefthalf.filled", "display-brightness-symbolic"},
    {"square.split.2x2", "view-grid-symbolic"},
    {"arrow.up.left", "go-up-symbolic"},
    {"arrow.up.right", "go-up-symbolic"},
    {"arrow.down.left", "go-down-symbolic"},
    {"arrow.down.right", "go-down-symbolic"},
});

} // namespace

// The span views the table itself, which lives as long as the program, so a caller may keep it and
// the string views inside. Symbols differ from entry to entry but icons repeat: "doc.on.doc",
// "square.on.square" and "plus.square.on.square" all give "edit-copy-symbolic", so an icon name
// does not lead back to one symbol.
std::span<const SymbolIcon> symbolIcons() {
    return kSymbolIcons;
}

// The match is on the whole name, case and dots included: "lock" gives "changes-prevent-symbolic"
// while "lock.fill" gives "system-lock-screen-symbolic", and neither stands in for the other.
std::optional<std::string> symbolIconName(std::string_view symbol) {
    // Goes through the table from the top and compares each entry's symbol member, so the entries
    // need no sorting and a new one can go into whichever group suits it. If a symbol were listed
    // twice, the first entry would win and the second would not be reached from here.
    auto found = std::ranges::find(kSymbolIcons, symbol, &SymbolIcon::symbol);
    // end() is not an entry and must not be read, so an unknown symbol leaves before found is
    // used.
    if (found == kSymbolIcons.end()) return std::nullopt;
    // The icon is copied into a string of its own, which ends in a null character and can go to a
    // C call through c_str(); a string_view alone promises no such end.
    return std::string(found->icon);
}

} // namespace morvex
