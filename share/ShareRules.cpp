/*
 * Turns plain facts about a document, its workspace and its file on disk into the titles, button
 * sets and sheet moves of the share views. The functions keep no state between calls. Where
 * several facts hold at once, the order of the tests decides which one is shown. The banner and
 * the recovery sheet both go by the sync state and the dirty flag, so a change to one rule needs a
 * look at the other.
 */
#include "share/ShareRules.h"

#include "workspace/client/WorkspaceRecords.h"

#include <glib.h>

namespace morvex {

std::string_view sharePageTitle(SharePage page) {
    switch (page) {
    case SharePage::overview:
        return "Share";
    case SharePage::workspace:
        return "Share in workspace";
    case SharePage::repository:
        return "Share through repository";
    case SharePage::exportPage:
        return "Export";
    case SharePage::invite:
        return "Invite teammates";
    case SharePage::web:
        return "Share on web";
    }
    // Reached only by a value outside the enumerators, since each page returns above.
    return "Share";
}

std::string_view localStateLine(bool hasCloudReference, bool hasFile) {
    if (hasCloudReference) return "Morvex Cloud";
    if (hasFile) return "Saved on this computer";
    return "Not saved yet";
}

const WorkspaceConnectionProfile* workspaceProfile(const std::vector<WorkspaceConnectionProfile>& connections,
                                                   const std::optional<WorkspaceReference>& reference) {
    if (!reference) return nullptr;
    // The result points into the vector passed in and is valid only while that vector is left
    // unchanged.
    for (const auto& profile : connections)
        if (profile.origin == reference->origin) return &profile;
    return nullptr;
}

std::string workspaceNameLine(const WorkspaceConnectionProfile* profile,
                              const WorkspaceReference& reference) {
    if (profile) return profile->name;
    std::string host;
    // An origin that does not parse, or has no host, leaves the name empty and gives "Workspace".
    // The host text belongs to the parsed URI, so it is copied before the release.
    if (GUri* uri = g_uri_parse(reference.origin.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        if (const char* text = g_uri_get_host(uri)) host = text;
        g_uri_unref(uri);
    }
    return host.empty() ? "Workspace" : host;
}

bool offersLocalCopy(bool hasWorkspaceReference, bool hasCloudReference) {
    return hasWorkspaceReference || hasCloudReference;
}

WorkspaceSyncStatus workspaceSyncStatus(bool hasError, bool busy, bool dirty, bool connected) {
    if (hasError) return WorkspaceSyncStatus::failed;
    // Unsaved edits outrank a lost connection: dirty and disconnected gives saving, not
    // reconnecting.
    if (busy || dirty) return WorkspaceSyncStatus::saving;
    if (!connected) return WorkspaceSyncStatus::reconnecting;
    return WorkspaceSyncStatus::none;
}

bool canInvite(const WorkspaceConnectionProfile* profile, bool hasWorkspaceReference) {
    // A null profile, meaning no saved connection was found, ends the test before the role is
    // read.
    return profile && profile->member.role == "owner" && hasWorkspaceReference;
}

std::string_view invitationButtonTitle(bool copied, bool hasInvitation) {
    if (copied) return "Copied";
    return hasInvitation ? "Copy invitation" : "Create & copy invitation";
}

std::string_view invitationProgressText(bool hasInvitation) {
    return hasInvitation ? "Checking invitation\u2026" : "Creating invitation\u2026";
}

std::optional<StatusBanner> statusBanner(DocumentFileSync::State state, bool dirty) {
    using State = DocumentFileSync::State;
    StatusBanner banner;
    switch (state) {
    case State::current:
    case State::updated:
        return std::nullopt;
    case State::localChanges:
        banner = {"File changed on disk", "exclamationmark.triangle", {}};
        break;
    case State::conflict:
        banner = {"Git conflicts", "arrow.triangle.branch", {}};
        break;
    case State::unreadable:
        banner = {"Can\u2019t read this file", "exclamationmark.triangle", {}};
        break;
    case State::missing:
        banner = {"File moved or deleted", "exclamationmark.triangle", {}};
        break;
    case State::newerFormat:
        // Only a copy can be written; there is nothing to try again.
        return StatusBanner{
            std::string(DocumentFileSync::title(state)), "lock", {StatusBannerAction::saveCopy}};
    }
    // Actions are pushed in display order: a conflict with unsaved edits gives copyMergePrompt,
    // saveCopy, tryAgain, while localChanges without them gives review alone. A newer format has
    // returned by now and offers its copy even when nothing is dirty.
    if (state == State::conflict) banner.actions.push_back(StatusBannerAction::copyMergePrompt);
    if (dirty) banner.actions.push_back(StatusBannerAction::saveCopy);
    if (state == State::localChanges)
        banner.actions.push_back(StatusBannerAction::review);
    else
        banner.actions.push_back(StatusBannerAction::tryAgain);
    return banner;
}

std::string_view statusBannerActionTitle(StatusBannerAction action, bool copied) {
    switch (action) {
    case StatusBannerAction::copyMergePrompt:
        return copied ? "Copied" : "Copy merge prompt";
    case StatusBannerAction::saveCopy:
        return "Save a copy\u2026";
    case StatusBannerAction::review:
        return "Review\u2026";
    // Both actions carry the same title, so a click has to be told apart by the action, not by the
    // text.
    case StatusBannerAction::tryAgain:
    case StatusBannerAction::saveAgain:
        return "Try again";
    }
    return "";
}

StatusBanner saveFailureBanner(std::string_view error, std::string_view survives) {
    std::string title = "Not saved. " + std::string(error);
    // Adds a full stop only where the error lacks one: "Disk full" and "Disk full." both give "Not
    // saved. Disk full." ahead of the second sentence.
    if (!title.ends_with('.')) title += '.';
    return StatusBanner{title + " " + std::string(survives),
                        "exclamationmark.triangle",
                        {StatusBannerAction::saveAgain, StatusBannerAction::saveCopy}};
}

// Unlike a failed save, this offers no second try, only the copy.
StatusBanner journalFailureBanner(std::string_view error, std::string_view survives) {
    std::string title = "Not safe from a crash. " + std::string(error);
    if (!title.ends_with('.')) title += '.';
    return StatusBanner{
        title + " " + std::string(survives), "exclamationmark.triangle", {StatusBannerAction::saveCopy}};
}

std::string_view recoveryMessage(bool recoveryError) {
    return recoveryError ? "Save a copy before reloading." : "Your local edits are backed up.";
}

RecoverySheetChange recoverySheetChange(DocumentFileSync::State state, bool dirty) {
    using State = DocumentFileSync::State;
    if (state == State::current || state == State::updated) return RecoverySheetChange::close;
    if (state == State::localChanges && dirty) return RecoverySheetChange::open;
    // A conflict, an unreadable or missing file, a newer format, and localChanges without unsaved
    // edits all leave the sheet as it is, whether open or closed.
    return RecoverySheetChange::keep;
}

// True in exactly the case where recoverySheetChange gives open; the two conditions must stay
// alike, or the first showing and later changes would disagree.
bool opensRecoverySheetAtFirst(DocumentFileSync::State state, bool dirty) {
    return state == DocumentFileSync::State::localChanges && dirty;
}

} // namespace morvex
