/*
 * Checks the rules that decide what the workspace views say and allow: button titles, status
 * labels, list height, roles, failure order, prompts and canvas links. The rules take plain values
 * and return plain values, so no display, hub or server is needed here. Where a rule has many
 * cases they stand in a table, and a trace names the row at fault. The checks in a table do not
 * stop the test, so one wrong row does not hide the others.
 */
#include "workspace/views/WorkspaceViewRules.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// The title depends on the busy flag and the link, while enabling also needs the name. A form that
// cannot be sent yet therefore still shows the title that fits its link.
TEST(WorkspaceViewRulesTest, JoinButtonTitleAndEnabling) {
    struct Case {
        bool busy;
        std::string link;
        std::string name;
        std::string title;
        bool enabled;
    };
    // "Join workspace" is the fallback for text with neither marker, even a bare "link". Busy is
    // looked at before the link, so a setup link then gives "Connecting…".
    const Case cases[] = {
        {false, "morvex-workspace://join?server=https%3A%2F%2Fa.example&invite=x", "Ann", "Join workspace",
         true},
        {false, "morvex-workspace://recover?server=s&code=c", "Ann", "Restore owner access", true},
        {false, "morvex-workspace://setup?server=s&code=c", "Ann", "Create my workspace", true},
        {false, "https://a.example/#invite=x", "Ann", "Join workspace", true},
        // Both markers: recovery is tested first.
        {false, "x://setup y://recover", "Ann", "Restore owner access", true},
        // Case-sensitive substrings.
        {false, "morvex-workspace://RECOVER", "Ann", "Join workspace", true},
        {true, "morvex-workspace://setup", "Ann", "Connecting…", false},
        // A link of spaces counts as filled; the hub refuses it.
        {false, "   ", "Ann", "Join workspace", true},
        {false, "", "Ann", "Join workspace", false},
        // A blank name, including Unicode spaces and line breaks.
        {false, "link", " \t\n", "Join workspace", false},
        {false, "link", "\u00a0\u2028", "Join workspace", false},
        {false, "link", "  Ann  ", "Join workspace", true},
    };
    for (const auto& c : cases) {
        // Several rows share the link "link", so the name is needed to tell them apart.
        SCOPED_TRACE(c.link + " / " + c.name);
        EXPECT_EQ(joinButtonTitle(c.busy, c.link), c.title);
        EXPECT_EQ(canJoin(c.busy, c.link, c.name), c.enabled);
    }
}

TEST(WorkspaceViewRulesTest, StatusLabelFirstMatchWins) {
    struct Case {
        bool failure, busy, connected;
        std::size_t persons;
        WorkspaceStatusLabel label;
    };
    // Each row sets flags that a later rule would also match, to pin the order: failure, then
    // busy, then connected. The count shows even at 0 and is left out while reconnecting, as with
    // the 2 in the last row.
    const Case cases[] = {
        {true, true, true, 3, {"Needs attention", "exclamationmark.cloud", true}},
        {false, true, true, 3, {"Saving…", "cloud", false}},
        {false, false, true, 0, {"Live · 0", "cloud", false}},
        {false, false, true, 12, {"Live · 12", "cloud", false}},
        {false, false, false, 2, {"Reconnecting…", "cloud", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.text);
        EXPECT_EQ(workspaceStatusLabel(c.failure, c.busy, c.connected, c.persons), c.label);
    }
}

TEST(WorkspaceViewRulesTest, PeopleListHeight) {
    struct Case {
        std::vector<std::size_t> branchCounts;
        int height;
    };
    // A person takes 28 and each branch 18, so {3} gives 28 + 54 = 82. A person without branches
    // still gets one branch line: 28 + 18 = 46. Nine persons with one branch each would need 9 *
    // 46 = 414, but the height stops at 280.
    const Case cases[] = {
        {{}, 0}, {{3}, 82}, {{0}, 46}, {{1, 2}, 28 * 2 + 18 * 3}, {std::vector<std::size_t>(9, 1), 280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branchCounts.size());
        EXPECT_EQ(peopleListHeight(c.branchCounts), c.height);
    }
}

TEST(WorkspaceViewRulesTest, OwnerRoleIsExact) {
    // Case and a trailing space both matter, and an unknown role such as "admin" is labelled like
    // a plain member.
    for (auto role : {"Owner", "admin", "", "owner "}) {
        EXPECT_FALSE(isOwnerRole(role)) << role;
        EXPECT_EQ(roleLabel(role), "Member") << role;
    }
    EXPECT_TRUE(isOwnerRole("owner"));
    EXPECT_EQ(roleLabel("owner"), "Owner");
}

TEST(WorkspaceViewRulesTest, FilesSheetFailurePrecedenceAndSaveEnabling) {
    using Text = std::optional<std::string>;
    // The sheet's own message comes first, then the sync error, then the asset error; a later one
    // shows only when those before it are absent.
    EXPECT_EQ(filesSheetFailure("sheet", "sync", "asset"), Text("sheet"));
    EXPECT_EQ(filesSheetFailure({}, "sync", "asset"), Text("sync"));
    EXPECT_EQ(filesSheetFailure({}, {}, "asset"), Text("asset"));
    EXPECT_EQ(filesSheetFailure({}, {}, {}), Text());

    // Spaces around a title are ignored, a title of nothing but white space is refused, and a true
    // first argument refuses even a good title.
    EXPECT_TRUE(canSaveToWorkspace(false, "  Plan  "));
    EXPECT_FALSE(canSaveToWorkspace(false, " \n "));
    EXPECT_FALSE(canSaveToWorkspace(true, "Plan"));
}

TEST(WorkspaceViewRulesTest, AgentPromptsEmbedTheSetupInstructions) {
    EXPECT_EQ(setupPrompt(), "Set up my Morvex workspace on Cloudflare. Follow " +
                                 setupInstructionsAddress() + " and handle the setup for me.");
    EXPECT_EQ(ownerRecoveryPrompt(), "Recover owner access to my Morvex workspace. Follow " +
                                         setupInstructionsAddress() +
                                         " and preserve my workspace files and members.");
    // Only the scheme and the file name are fixed here, so the rest of the address can change
    // without touching this test.
    EXPECT_TRUE(setupInstructionsAddress().starts_with("https://"));
    EXPECT_TRUE(setupInstructionsAddress().ends_with("/cloudflare-setup.md"));
    EXPECT_TRUE(cloudflareGuideAddress().ends_with("/cloudflare.html"));
}

TEST(WorkspaceViewRulesTest, CanvasLinkNamesServerAndFile) {
    // Parsed from lower case on purpose: the link must carry the id in upper case.
    auto id = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    struct Case {
        std::string origin;
        std::optional<std::string> link;
    };
    // Colons and slashes stay as they are, also a slash at the end of the origin. In the third row
    // "x&file=y#z" becomes "x%26file%3Dy%23z", so the link still has one server and one file. An
    // empty origin gives no link at all.
    const Case cases[] = {
        {"https://team.example.workers.dev",
         "morvex-workspace://open?server=https://"
         "team.example.workers.dev&file=0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"http://127.0.0.1:8787/",
         "morvex-workspace://open?server=http://127.0.0.1:8787/&file=0F8FAD5B-D9CB-469F-A165-70867728950E"},
        // What would end the value or start another item is encoded.
        {"https://a.example/x&file=y#z", "morvex-workspace://open?server=https://a.example/"
                                         "x%26file%3Dy%23z&file=0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        // The revision and the state are filled in only to complete the reference; neither appears
        // in the link.
        EXPECT_EQ(workspaceFileLink(WorkspaceReference{id, c.origin, 3, "state"}), c.link);
    }
}

} // namespace
} // namespace morvex
