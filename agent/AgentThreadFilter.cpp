/*
 * Narrows the saved threads for the history browser and words its labels. The folder menu is made
 * by collecting the distinct folders and pairing each with its scope label. Filtering searches
 * that same label besides the title, so a query matches what the menu shows. Everything is
 * computed from the arguments and the system's temporary folder, with no state kept between calls.
 */
#include "agent/AgentThreadFilter.h"

#include <algorithm>
#include <filesystem>
#include <glib.h>
#include <memory>

namespace morvex {

namespace {

// Case folding goes beyond lower case: "Straße" becomes "strasse", so either spelling finds the
// other. Both sides of a comparison must be folded.
std::string caseFoldedText(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(text.c_str(), -1), g_free);
    return folded ? std::string(folded.get()) : text;
}

bool containsIgnoringCase(const std::string& text, const std::string& foldedQuery) {
    return caseFoldedText(text).find(foldedQuery) != std::string::npos;
}

} // namespace

std::string AgentThreadFilter::temporaryFolder() {
    return g_get_tmp_dir();
}

std::string AgentThreadFilter::scopeLabel(const std::string& directory) {
    if (directory == temporaryFolder()) return "Canvas only";
    auto path = std::filesystem::path(directory);
    // "/a/b/" names "b", as the folder's own path does.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path.filename().string();
}

std::vector<std::string> AgentThreadFilter::directories(const std::vector<AgentConversationThread>& threads) {
    std::vector<std::string> folders;
    for (const auto& thread : threads)
        folders.push_back(thread.directory);
    // Sorting brings equal folders together, which std::unique needs as it drops only neighbouring
    // duplicates.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

std::vector<InspectorOption>
AgentThreadFilter::directoryOptions(const std::vector<std::string>& directories) {
    std::vector<InspectorOption> options{{"", "All projects"}};
    for (const auto& directory : directories)
        options.push_back({directory, scopeLabel(directory)});
    return options;
}

std::vector<AgentConversationThread>
AgentThreadFilter::filter(const std::vector<AgentConversationThread>& threads, const std::string& query,
                          const std::optional<std::string>& directory) {
    // Folded once here rather than again for each thread.
    const auto foldedQuery = caseFoldedText(query);
    std::vector<AgentConversationThread> passing;
    for (const auto& thread : threads) {
        // An empty string is not "all projects" here: it would match only threads whose directory
        // is empty. The menu's empty id therefore has to arrive as no value.
        if (directory && *directory != thread.directory) continue;
        // A match in either the title or the label is enough, so "canvas" also finds the threads
        // of the temporary folder, labelled "Canvas only".
        if (!query.empty() && !containsIgnoringCase(thread.title, foldedQuery) &&
            !containsIgnoringCase(scopeLabel(thread.directory), foldedQuery))
            continue;
        passing.push_back(thread);
    }
    return passing;
}

std::string AgentThreadFilter::age(double seconds) {
    // A time in the future counts as zero and reads "now".
    const auto whole = static_cast<long long>(seconds < 0 ? 0 : seconds);
    auto unit = [](long long count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many) + " ago";
    };
    if (whole < 60) return "now";
    if (whole < 3600) return unit(whole / 60, "min", "min");
    if (whole < 86400) return unit(whole / 3600, "hr", "hr");
    if (whole < 7 * 86400) return unit(whole / 86400, "day", "days");
    // Counts are cut, not rounded: 13 days is "1 week ago" and 29 days "4 weeks ago". Months are
    // 30 days and years 365, so 364 days is "12 months ago".
    if (whole < 30 * 86400) return unit(whole / (7 * 86400), "week", "weeks");
    if (whole < 365 * 86400) return unit(whole / (30 * 86400), "month", "months");
    return unit(whole / (365 * 86400), "year", "years");
}

std::string AgentThreadFilter::emptyText(const std::string& query) {
    return query.empty() ? "No conversations yet" : "No matching conversations";
}

} // namespace morvex
