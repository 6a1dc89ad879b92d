#include "share/ShareRules.h"

#include "workspace/client/WorkspaceRecords.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using State = DocumentFileSync::State;
using Action = StatusBannerAction;

TEST(ShareRulesTest, BannerFollowsTheFileSyncState) {
    struct Case {
        State state;
        bool dirty;
        std::optional<StatusBanner> banner;
    };
    const std::string_view triangle = "exclamationmark.triangle";
    const Case cases[] = {
        {State::current, true, std::nullopt},
        {State::updated, false, std::nullopt},
        {State::localChanges, true,
         StatusBanner{"File changed on disk", triangle, {Action::saveCopy, Action::review}}},
        {State::localChanges, false, StatusBanner{"File changed on disk", triangle, {Action::review}}},
        {State::conflict, true,
         StatusBanner{"Git conflicts",
                      "arrow.triangle.branch",
                      {Action::copyMergePrompt, Action::saveCopy, Action::tryAgain}}},
        {State::conflict, false,
         StatusBanner{"Git conflicts", "arrow.triangle.branch", {Action::copyMergePrompt, Action::tryAgain}}},
        {State::unreadable, false, StatusBanner{"Can\u2019t read this file", triangle, {Action::tryAgain}}},
        {State::missing, true,
         StatusBanner{"File moved or deleted", triangle, {Action::saveCopy, Action::tryAgain}}},
        // Only a copy can be written, edited or not.
        {State::newerFormat, false,
         StatusBanner{
             "Read-only: this file was made by a newer version of Morvex", "lock", {Action::saveCopy}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.state) << " dirty " << test.dirty);
        EXPECT_EQ(statusBanner(test.state, test.dirty), test.banner);
        // The banner and the file sync name a state alike.
        if (test.banner) {
            EXPECT_EQ(test.banner->title, DocumentFileSync::title(test.state));
        }
    }
    EXPECT_EQ(statusBannerActionTitle(Action::copyMergePrompt, false), "Copy merge prompt");
    EXPECT_EQ(statusBannerActionTitle(Action::copyMergePrompt, true), "Copied");
    EXPECT_EQ(statusBannerActionTitle(Action::saveCopy, true), "Save a copy\u2026");
}

TEST(ShareRulesTest, AFailedSaveSaysWhyAndWhatSurvives) {
    const std::string_view survives = "Your changes are kept in this window and in a recovery copy.";
    for (std::string_view error : {"No space left on device.", "No space left on device"}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(
            saveFailureBanner(error, survives),
            (StatusBanner{"Not saved. No space left on device. Your changes are kept in this window and in a "
                          "recovery copy.",
                          "exclamationmark.triangle",
                          {Action::saveAgain, Action::saveCopy}}));
    }
    EXPECT_EQ(statusBannerActionTitle(Action::saveAgain, false), "Try again");
}

TEST(ShareRulesTest, RecoverySheetOpensOnlyForLocalEditsThatClashWithTheFile) {
    struct Case {
        State state;
        bool dirty;
        RecoverySheetChange change;
        bool atFirst;
    };
    const Case cases[] = {
        {State::current, true, RecoverySheetChange::close, false},
        {State::updated, true, RecoverySheetChange::close, false},
        {State::localChanges, true, RecoverySheetChange::open, true},
        {State::localChanges, false, RecoverySheetChange::keep, false},
        {State::conflict, true, RecoverySheetChange::keep, false},
        {State::missing, true, RecoverySheetChange::keep, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.state) << " dirty " << test.dirty);
        EXPECT_EQ(recoverySheetChange(test.state, test.dirty), test.change);
        EXPECT_EQ(opensRecoverySheetAtFirst(test.state, test.dirty), test.atFirst);
    }
    EXPECT_EQ(recoveryMessage(true), "Save a copy before reloading.");
    EXPECT_EQ(recoveryMessage(false), "Your local edits are backed up.");
}

TEST(ShareRulesTest, OverviewDescribesWhereTheDocumentLives) {
    EXPECT_EQ(localStateLine(true, true), "Morvex Cloud");
    EXPECT_EQ(localStateLine(false, true), "Saved on this computer");
    EXPECT_EQ(localStateLine(false, false), "Not saved yet");
    EXPECT_FALSE(offersLocalCopy(false, false));
    EXPECT_TRUE(offersLocalCopy(true, false));
    EXPECT_TRUE(offersLocalCopy(false, true));
}

TEST(ShareRulesTest, WorkspaceIsNamedBySavedConnectionElseHost) {
    std::vector<WorkspaceConnectionProfile> connections = {
        {"https://team.example.com", "Design team", {Uuid::random(), "Ann", "owner"}},
        {"https://other.example.com/", "Other", {Uuid::random(), "Ann", "Owner"}},
    };
    struct Case {
        std::string origin;
        std::string name;
        bool canInvite;
    };
    const Case cases[] = {
        {"https://team.example.com", "Design team", true},
        // Role texts compare exactly.
        {"https://other.example.com/", "Other", false},
        // Origins compare as text: a trailing slash makes another workspace.
        {"https://team.example.com/", "team.example.com", false},
        {"https://unknown.example.org:8443", "unknown.example.org", false},
        {"not a link", "Workspace", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.origin);
        WorkspaceReference reference{Uuid::random(), test.origin, 3, "state"};
        const auto* profile = workspaceProfile(connections, reference);
        EXPECT_EQ(workspaceNameLine(profile, reference), test.name);
        EXPECT_EQ(canInvite(profile, true), test.canInvite);
    }
    EXPECT_EQ(workspaceProfile(connections, std::nullopt), nullptr);
    EXPECT_FALSE(canInvite(&connections.front(), false));
}

TEST(ShareRulesTest, WorkspaceStatusFirstMatchWins) {
    struct Case {
        bool error, busy, dirty, connected;
        WorkspaceSyncStatus status;
    };
    const Case cases[] = {
        {true, true, true, false, WorkspaceSyncStatus::failed},
        {false, true, false, true, WorkspaceSyncStatus::saving},
        {false, false, true, false, WorkspaceSyncStatus::saving},
        {false, false, false, false, WorkspaceSyncStatus::reconnecting},
        {false, false, false, true, WorkspaceSyncStatus::none},
    };
    for (const auto& test : cases)
        EXPECT_EQ(workspaceSyncStatus(test.error, test.busy, test.dirty, test.connected), test.status);
}

TEST(ShareRulesTest, InvitationButtonAndProgressTexts) {
    EXPECT_EQ(invitationButtonTitle(false, false), "Create & copy invitation");
    EXPECT_EQ(invitationButtonTitle(false, true), "Copy invitation");
    EXPECT_EQ(invitationButtonTitle(true, true), "Copied");
    EXPECT_EQ(invitationProgressText(false), "Creating invitation\u2026");
    EXPECT_EQ(invitationProgressText(true), "Checking invitation\u2026");
    EXPECT_EQ(sharePageTitle(SharePage::invite), "Invite teammates");
    EXPECT_EQ(sharePageTitle(SharePage::overview), "Share");
}

} // namespace
} // namespace morvex
