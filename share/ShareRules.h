#pragma once

#include "document/DocumentFileSync.h"
#include "document/DocumentReferences.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the Share popover and the file-sync banner decide from plain values:
// titles, which rows and buttons show, and the texts they carry. No widget
// here, so every rule is checked without a display.

namespace morvex {

struct WorkspaceConnectionProfile;

// --- Share popover ---------------------------------------------------------

enum class SharePage { overview, workspace, repository, exportPage, invite, web };
// The popover header's title for a page.
std::string_view sharePageTitle(SharePage page);

// The copy keys of the popover's buttons.
inline constexpr std::string_view kFileLinkCopyKey = "file";
inline constexpr std::string_view kInvitationCopyKey = "invite";

// The line under a local document's title: the cloud first, then a file.
std::string_view localStateLine(bool hasCloudReference, bool hasFile);
// The saved connection of the document's workspace: the first whose origin
// is the reference's origin (exact text), or none.
const WorkspaceConnectionProfile* workspaceProfile(const std::vector<WorkspaceConnectionProfile>& connections,
                                                   const std::optional<WorkspaceReference>& reference);
// The name of the document's workspace: its saved connection's name, else the
// host of its origin, else "Workspace".
std::string workspaceNameLine(const WorkspaceConnectionProfile* profile, const WorkspaceReference& reference);
// A document kept elsewhere (a workspace or the cloud) offers a local copy.
bool offersLocalCopy(bool hasWorkspaceReference, bool hasCloudReference);

// What the overview's workspace block says about the synchronisation; the
// first that holds wins.
enum class WorkspaceSyncStatus { failed, saving, reconnecting, none };
WorkspaceSyncStatus workspaceSyncStatus(bool hasError, bool busy, bool dirty, bool connected);

// The invitation page: owners only (exact, case-sensitive role) and only for
// a workspace document.
bool canInvite(const WorkspaceConnectionProfile* profile, bool hasWorkspaceReference);
std::string_view invitationButtonTitle(bool copied, bool hasInvitation);
std::string_view invitationProgressText(bool hasInvitation);

// --- File-sync banner ------------------------------------------------------

enum class StatusBannerAction { copyMergePrompt, saveCopy, review, tryAgain, saveAgain };

struct StatusBanner {
    std::string title;
    // The symbol's name as the views know it ("exclamationmark.triangle").
    std::string_view symbol;
    // Left to right.
    std::vector<StatusBannerAction> actions;
    friend bool operator==(const StatusBanner&, const StatusBanner&) = default;
};

// None while the file is followed normally (`current`, `updated`).
std::optional<StatusBanner> statusBanner(DocumentFileSync::State state, bool dirty);
std::string_view statusBannerActionTitle(StatusBannerAction action, bool copied);
// The banner of a file that could not be saved while nothing on disk is in
// question: why, and what survives; it offers to save again or a copy.
StatusBanner saveFailureBanner(std::string_view error, std::string_view survives);
// The banner of a document whose edit journal cannot be written while its
// file saves: why, and what survives; a copy can be saved elsewhere.
StatusBanner journalFailureBanner(std::string_view error, std::string_view survives);

// The recovery sheet's line under its title.
std::string_view recoveryMessage(bool recoveryError);
// What a change of the file-sync state does to the recovery sheet.
enum class RecoverySheetChange { close, open, keep };
RecoverySheetChange recoverySheetChange(DocumentFileSync::State state, bool dirty);
// The sheet opens by itself when the banner first shows local edits that
// clash with the file.
bool opensRecoverySheetAtFirst(DocumentFileSync::State state, bool dirty);

} // namespace morvex
