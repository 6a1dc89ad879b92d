/*
 * Keeps a short list of document paths in the settings store and mirrors it in memory. Each change
 * edits `m_entries`, writes it out with `persist()`, then calls `reload()`, which reads the stored
 * list back, drops files that are gone, rebuilds `m_urls` and tells the observers. Writing must
 * therefore come before reloading, or the change would be overwritten by the old stored list.
 */
#include "document/RecentDocuments.h"

#include "document/DocumentPaths.h"
#include "platform/Defaults.h"
#include "platform/Logger.h"

#include <algorithm>

namespace morvex {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kRecentsLog = "recent-documents";

// An array of objects each holding a text "path"; anything else does not decode.
// A "bookmark" some other build wrote is ignored: plain paths reach the file here.
std::optional<std::vector<fs::path>> decodeEntries(const std::optional<json>& stored) {
    // One malformed entry rejects the whole list, and `reload()` then turns to the older key. An
    // empty array still decodes, as an empty list, so a cleared list doesn't bring the older one
    // back.
    if (!stored || !stored->is_array()) return std::nullopt;
    std::vector<fs::path> entries;
    for (const auto& entry : *stored) {
        if (!entry.is_object()) return std::nullopt;
        auto path = entry.find("path");
        if (path == entry.end() || !path->is_string()) return std::nullopt;
        entries.emplace_back(path->get<std::string>());
    }
    return entries;
}

std::vector<fs::path> legacyEntries(const std::optional<json>& stored) {
    std::vector<fs::path> entries;
    if (!stored || !stored->is_array()) return entries;
    // Unlike `decodeEntries`, this skips an entry that isn't text and keeps the rest.
    for (const auto& path : *stored)
        if (path.is_string()) entries.emplace_back(path.get<std::string>());
    return entries;
}

} // namespace

RecentDocuments& RecentDocuments::shared() {
    static RecentDocuments recents(Defaults::shared());
    return recents;
}

RecentDocuments::RecentDocuments(Defaults& defaults) : m_defaults(defaults) {
    reload();
}

std::optional<fs::path> RecentDocuments::mostRecent() const {
    if (m_urls.empty()) return std::nullopt;
    return m_urls.front();
}

void RecentDocuments::note(const fs::path& url) {
    auto path = standardizedPath(url);
    // Every open and save notes its file: one already first moves nothing,
    // and telling the observers would rebuild the menus for nothing.
    if (!m_entries.empty() && m_entries.front() == path) {
        if (onNoteSystemRecent) onNoteSystemRecent(path);
        return;
    }
    // Erasing first keeps a path from appearing twice: noting C in [A, B, C] gives [C, A, B].
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > kLimit) m_entries.resize(kLimit);
    persist();
    if (onNoteSystemRecent) onNoteSystemRecent(path);
    reload();
}

void RecentDocuments::remove(const fs::path& url) {
    std::erase(m_entries, standardizedPath(url));
    persist();
    reload();
}

void RecentDocuments::clear() {
    // Copied before the list is emptied, because the desktop callback needs the paths that were in
    // it.
    auto cleared = m_entries;
    m_entries.clear();
    persist();
    if (onClearSystemRecents) onClearSystemRecents(cleared);
    reload();
}

void RecentDocuments::reload() {
    auto entries = decodeEntries(m_defaults.value(std::string(kDefaultsKey)));
    if (!entries) {
        entries = legacyEntries(m_defaults.value(std::string(kLegacyPathsKey)));
        if (!entries->empty()) {
            m_entries = *entries;
            // Stores the older list under the current key and removes the older key, so later
            // reloads decode the current one.
            persist();
        }
    }
    std::vector<fs::path> kept;
    std::vector<fs::path> urls;
    for (const auto& entry : *entries) {
        std::error_code ignored;
        // The error code keeps a failed check from throwing; such a path counts as gone.
        if (!fs::exists(entry, ignored)) continue;
        kept.push_back(entry);
        urls.push_back(standardizedPath(entry));
    }
    bool dropped = kept.size() != entries->size();
    m_entries = std::move(kept);
    m_urls = std::move(urls);
    // Both lists are replaced before this call, so observers that read `urls()` see the new state.
    m_observers.notify();
    if (dropped) persist();
}

void RecentDocuments::persist() {
    json stored = json::array();
    for (const auto& entry : m_entries)
        stored.push_back({{"path", entry.string()}});
    if (auto saved = m_defaults.set(std::string(kDefaultsKey), std::move(stored)); !saved)
        logFault(kRecentsLog, "The recent documents couldn’t be stored: " + saved.error().message);
    if (auto removed = m_defaults.remove(std::string(kLegacyPathsKey)); !removed)
        logFault(kRecentsLog, "The older recent documents couldn’t be removed: " + removed.error().message);
}

} // namespace morvex
