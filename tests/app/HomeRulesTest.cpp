/*
 * Checks the rules behind the Home tab as plain functions, with no window or main loop: values go
 * in, and the returned rows, indexes, texts or flags are compared. Search is covered for local
 * paths and for workspace titles, followed by the choice of empty-list text, the sections shown
 * for a location and whether a reply still counts. The tests share no state, so they can run in
 * any order.
 */
#include "app/HomeRules.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

// Reduces rows to their titles in row order, so one comparison checks both which files matched and
// in what order.
std::vector<std::string> titles(const std::vector<HomeLocalRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.title);
    return out;
}

TEST(HomeRulesTest, LocalFilesMatchByNameWithoutExtensionIgnoringCase) {
    const std::vector<std::filesystem::path> urls = {"/home/ann/Designs/Checkout Flow.morvex",
                                                     "/home/ann/Designs/pricing.morvex", "/srv/Émile.morvex"};
    struct Case {
        const char* search;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"Checkout Flow", "pricing", "Émile"}},
        {"CHECKOUT", {"Checkout Flow"}},
        {"PrIc", {"pricing"}},
        {"émile", {"Émile"}},
        // The extension is not part of the name, and the search is not trimmed.
        {"morvex", {}},
        {" flow", {"Checkout Flow"}},
        {"flow ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(titles(homeLocalRows(urls, c.search)), c.expected);
    }
    auto rows = homeLocalRows(urls, "pricing");
    // Stops here if the count is wrong, since rows[0] below needs a row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].detail, "/home/ann/Designs");
    EXPECT_EQ(rows[0].url, urls[1]);
}

TEST(HomeRulesTest, WorkspaceTitlesKeepServerOrder) {
    const std::vector<std::string> files = {"Onboarding", "billing", "Mobile BILLING", "Settings"};
    // The result holds positions in the list passed in, not titles: "billing" is at 1 and "Mobile
    // BILLING" at 2.
    EXPECT_EQ(homeMatchingTitles(files, "BILL"), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(homeMatchingTitles(files, "").size(), 4u);
    EXPECT_TRUE(homeMatchingTitles(files, "zzz").empty());
}

TEST(HomeRulesTest, EmptyTextsDependOnSearchLoadingAndFailure) {
    // An empty search gets the "none yet" text and a non-empty one the "no match" text; loading,
    // failure or a true first argument gives nullopt, so no text at all.
    EXPECT_EQ(homeWorkspaceEmptyText(false, false, false, ""), "No canvases in this workspace yet");
    EXPECT_EQ(homeWorkspaceEmptyText(false, false, false, "x"), "No matching workspace files");
    EXPECT_EQ(homeWorkspaceEmptyText(false, true, false, ""), std::nullopt) << "nothing while loading";
    EXPECT_EQ(homeWorkspaceEmptyText(false, false, true, ""), std::nullopt) << "the failure shows instead";
    EXPECT_EQ(homeWorkspaceEmptyText(true, false, false, ""), std::nullopt);
    EXPECT_EQ(homeLocalEmptyText(false, ""), "No recent local files");
    EXPECT_EQ(homeLocalEmptyText(false, "x"), "No matching local files");
    EXPECT_EQ(homeLocalEmptyText(true, "x"), std::nullopt);
}

TEST(HomeRulesTest, LocationsAndTheirSections) {
    ASSERT_EQ(kHomeLocations.size(), 3u);
    EXPECT_EQ(homeLocationInfo(HomeLocation::all).title, "All files");
    EXPECT_EQ(homeLocationInfo(HomeLocation::workspace).title, "Workspace");
    EXPECT_EQ(homeLocationInfo(HomeLocation::local).title, "Local");
    EXPECT_TRUE(showsWorkspaceSection(HomeLocation::all) && showsLocalSection(HomeLocation::all));
    EXPECT_FALSE(showsLocalSection(HomeLocation::workspace));
    EXPECT_FALSE(showsWorkspaceSection(HomeLocation::local));
}

TEST(HomeRulesTest, AReplyCountsOnlyForTheWorkspaceStillSelected) {
    // The optional is the current selection, which may be empty by the time a reply arrives; an
    // empty one does not match the reply's origin.
    EXPECT_TRUE(homeReplyIsCurrent(std::string("https://a.example"), "https://a.example"));
    EXPECT_FALSE(homeReplyIsCurrent(std::string("https://b.example"), "https://a.example"));
    EXPECT_FALSE(homeReplyIsCurrent(std::nullopt, "https://a.example"));
}

} // namespace
