#pragma once

#include "document/DocumentReferences.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the workspace views decide from plain values: titles, labels, sizes and
// the fixed texts they show. No widget here, so every rule is checked without
// a display.

namespace morvex {

// The product's own web site, which serves the Cloudflare setup guide and the
// setup instructions written for coding agents.
inline constexpr std::string_view kProductWebOrigin = "https://morvex.app";

// True when nothing but white space and line breaks (Unicode's sense) is left
// once both ends are trimmed.
bool isBlankText(std::string_view text);

// A saved connection or a listed member is an owner's only for this exact,
// case-sensitive role text.
bool isOwnerRole(std::string_view role);
// "Owner" for an owner's role, "Member" for any other.
std::string roleLabel(std::string_view role);

// --- Workspaces pane: joining and hosting -----------------------------------

// The join button's title: "Connecting…" while a join runs, else by plain
// case-sensitive substrings of the link as typed: "://recover" → "Restore
// owner access", "://setup" → "Create my workspace", otherwise "Join workspace".
std::string joinButtonTitle(bool busy, std::string_view link);
// The join button is enabled while no join runs, the link as typed is not
// empty (spaces count) and the name is not blank.
bool canJoin(bool busy, std::string_view link, std::string_view name);

// The two prompts for the user's coding agent; fixed texts that embed the
// address of the setup instructions on the product's web site.
std::string setupInstructionsAddress();
std::string cloudflareGuideAddress();
std::string setupPrompt();
std::string ownerRecoveryPrompt();

// --- Workspace files sheet ---------------------------------------------------

// The sheet's own failure comes first, then the controller's sync failure,
// then its image-transfer failure; none when all are empty.
std::optional<std::string> filesSheetFailure(const std::optional<std::string>& sheetError,
                                             const std::optional<std::string>& controllerError,
                                             const std::optional<std::string>& assetError);
// "Save to workspace" is enabled while no save runs and the name is not blank.
bool canSaveToWorkspace(bool busy, std::string_view title);

// --- Connection status ------------------------------------------------------

struct WorkspaceStatusLabel {
    std::string text;
    // The symbol's name as the views know it ("cloud", "exclamationmark.cloud").
    std::string symbol;
    // Drawn in orange rather than the secondary colour.
    bool needsAttention = false;

    friend bool operator==(const WorkspaceStatusLabel&, const WorkspaceStatusLabel&) = default;
};

// First match wins: a failure ("Needs attention"), a save ("Saving…"), a live
// connection ("Live · <persons>"), otherwise "Reconnecting…".
WorkspaceStatusLabel workspaceStatusLabel(bool hasFailure, bool busy, bool connected,
                                          std::size_t personCount);

// The height of the people list in points, given each person's number of
// branch labels: min(280, 28 n + 18 Σ max(1, b)); 0 for nobody.
int peopleListHeight(const std::vector<std::size_t>& branchCounts);

// The link that opens a workspace canvas in the application:
// "morvex-workspace://open?server=<origin>&file=<UUID>", the origin
// percent-encoded as a query value. None without an origin.
std::optional<std::string> workspaceFileLink(const WorkspaceReference& reference);

// An icon of the desktop's symbolic theme for a symbol name the views use.
std::string workspaceSymbolIcon(std::string_view symbol);

} // namespace morvex
