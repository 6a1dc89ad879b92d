/*
 * Decides what the Home page lists and says, from its arguments alone and without state of its
 * own. HomeView calls these functions while it rebuilds its sections and when a workspace reply
 * arrives.
 */
#include "app/HomeRules.h"

#include "inspector/values/MenuSearch.h"

namespace morvex {

const HomeLocationInfo& homeLocationInfo(HomeLocation location) {
    for (const auto& info : kHomeLocations)
        if (info.location == location) return info;
    // Reached only by a value outside the table; the reference returned points into a constant
    // that lasts as long as the program.
    return kHomeLocations.front();
}

// For `all`, both this and showsLocalSection() are true.
bool showsWorkspaceSection(HomeLocation location) {
    return location != HomeLocation::local;
}

bool showsLocalSection(HomeLocation location) {
    return location != HomeLocation::workspace;
}

bool homeNameMatches(std::string_view name, std::string_view search) {
    return MenuSearch::matches(name, search);
}

std::vector<HomeLocalRow> homeLocalRows(const std::vector<std::filesystem::path>& urls,
                                        std::string_view search) {
    std::vector<HomeLocalRow> rows;
    for (const auto& url : urls) {
        // The extension is no part of the name a person searches for.
        std::string title = url.stem().string();
        if (!homeNameMatches(title, search)) continue;
        // "/work/Plan.v2.morvex" gives the title "Plan.v2" and the detail "/work": only the last
        // extension is cut.
        rows.push_back({url, std::move(title), url.parent_path().string()});
    }
    return rows;
}

// Positions let the caller reach the items behind the titles: "Map", "Plan", "Mapping" searched
// for "map" give 0 and 2.
std::vector<std::size_t> homeMatchingTitles(const std::vector<std::string>& titles, std::string_view search) {
    std::vector<std::size_t> kept;
    for (std::size_t index = 0; index < titles.size(); ++index)
        if (homeNameMatches(titles[index], search)) kept.push_back(index);
    return kept;
}

std::optional<std::string> homeWorkspaceEmptyText(bool anyListed, bool loading, bool hasError,
                                                  std::string_view search) {
    if (anyListed || loading || hasError) return std::nullopt;
    return search.empty() ? "No canvases in this workspace yet" : "No matching workspace files";
}

std::optional<std::string> homeLocalEmptyText(bool anyListed, std::string_view search) {
    if (anyListed) return std::nullopt;
    return search.empty() ? "No recent local files" : "No matching local files";
}

bool homeReplyIsCurrent(const std::optional<std::string>& selectedID, std::string_view askedOrigin) {
    // With nothing selected, no reply is current.
    return selectedID && *selectedID == askedOrigin;
}

} // namespace morvex
