#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the Home tab decides from plain values: its places, which files a
// search keeps and what an empty list says. No widget here.

namespace morvex {

enum class HomeLocation { all, workspace, local };

struct HomeLocationInfo {
    HomeLocation location;
    // The sidebar row's text and the page's title.
    std::string_view title;
    std::string_view symbol;
};

// The places of the sidebar, in order.
inline constexpr std::array<HomeLocationInfo, 3> kHomeLocations{{
    {HomeLocation::all, "All files", "square.on.square"},
    {HomeLocation::workspace, "Workspace", "cloud"},
    {HomeLocation::local, "Local", "folder"},
}};

const HomeLocationInfo& homeLocationInfo(HomeLocation location);
bool showsWorkspaceSection(HomeLocation location);
bool showsLocalSection(HomeLocation location);

// Whether a file called `name` is kept by `search`: everything for an empty
// search, else when the name contains the search ignoring case. The search is
// used as typed, blanks included.
bool homeNameMatches(std::string_view name, std::string_view search);

// One recent local file as the Home tab lists it.
struct HomeLocalRow {
    std::filesystem::path url;
    // The file name without its extension: also what a search looks at.
    std::string title;
    // The folder that holds the file.
    std::string detail;

    friend bool operator==(const HomeLocalRow&, const HomeLocalRow&) = default;
};

// The recent files a search keeps, most recent first as given.
std::vector<HomeLocalRow> homeLocalRows(const std::vector<std::filesystem::path>& urls,
                                        std::string_view search);

// The positions of the titles a search keeps, in their order.
std::vector<std::size_t> homeMatchingTitles(const std::vector<std::string>& titles, std::string_view search);

// What the workspace section says when no file is listed; nothing while a
// list loads, while a failure shows, or when something is listed.
std::optional<std::string> homeWorkspaceEmptyText(bool anyListed, bool loading, bool hasError,
                                                  std::string_view search);
// What the Local section says when no file is listed.
std::optional<std::string> homeLocalEmptyText(bool anyListed, std::string_view search);

// A reply for the workspace at `askedOrigin` is shown only while that
// workspace is still the selected one: a late reply for another is dropped.
bool homeReplyIsCurrent(const std::optional<std::string>& selectedID, std::string_view askedOrigin);

} // namespace morvex
