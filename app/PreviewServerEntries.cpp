/*
 * Builds the list of preview servers from the registry and marks those the current document uses.
 * currentFileAddresses() gathers the document's addresses without repeats, and
 * previewServerEntries() compares each server with them, then sorts. Both only read what they are
 * given and return fresh vectors, so a caller can compare one result with the next.
 */
#include "app/PreviewServerEntries.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "preview/PreviewServerAddress.h"

#include <algorithm>
#include <glib.h>
#include <set>

namespace morvex {
namespace {

constexpr const char* kUnnamedServer = "Storybook";

// The key under which the file manager would list `name`.
std::string fileManagerSortKey(const std::string& name) {
    gchar* folded = g_utf8_casefold(name.c_str(), static_cast<gssize>(name.size()));
    gchar* key = g_utf8_collate_key_for_filename(folded, -1);
    std::string result = key ? key : "";
    g_free(key);
    g_free(folded);
    return result;
}

// Addresses are compared through PreviewServerAddress::matches rather than as plain text, so its
// rules decide what counts as the same server.
bool usesAddress(const std::vector<std::string>& candidates, const std::string& address) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
        return PreviewServerAddress::matches(candidate, address);
    });
}

} // namespace

std::vector<std::string> currentFileAddresses(const CanvasModel& model,
                                              const std::optional<std::string>& inferredAddress) {
    std::vector<std::string> addresses;
    const auto& connection = model.workspace();
    // The inferred address is a fallback only: it is used when there is no connection or the
    // connection has an empty storybookURL.
    if (connection && !connection->storybookURL.empty())
        addresses.push_back(connection->storybookURL);
    else if (inferredAddress)
        addresses.push_back(*inferredAddress);
    // A large page holds thousands of stories of the same few servers: each
    // address is listed once, and the page is read where it lies.
    std::set<std::string> listed(addresses.begin(), addresses.end());
    auto note = [&](const std::string& address) {
        if (listed.insert(address).second) addresses.push_back(address);
    };
    for (const CanvasNode& item : model.selectedItems()) {
        if (const auto* story = storyContent(item)) note(story->baseURL);
        if (const auto* page = designPageContent(item)) note(page->baseURL);
    }
    return addresses;
}

std::vector<PreviewServerEntry> previewServerEntries(const PreviewServers& servers,
                                                     const std::vector<std::string>& currentFileAddresses) {
    std::vector<PreviewServerEntry> entries;
    for (const auto& record : servers.records())
        entries.push_back({record.id.toString(), record.project, record.address, record, false});
    // An untracked server has no record, so its address serves as its id and the empty record
    // tells the view that it cannot be managed.
    for (const auto& address : servers.untrackedAddresses()) {
        auto project = servers.untrackedProjects().find(address);
        std::string name = project == servers.untrackedProjects().end() ? kUnnamedServer : project->second;
        entries.push_back({address, std::move(name), address, std::nullopt, false});
    }
    for (auto& entry : entries)
        entry.currentFile = usesAddress(currentFileAddresses, entry.address);

    // Each sort key is worked out once and kept beside its entry; making it inside the comparison
    // would allocate strings again for every pair compared.
    std::vector<std::pair<std::string, PreviewServerEntry>> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) {
        std::string key = fileManagerSortKey(entry.name);
        keyed.emplace_back(std::move(key), std::move(entry));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // When just one of the two is used by the current file, returning that flag of `a` puts
        // the used one in front.
        if (a.second.currentFile != b.second.currentFile) return a.second.currentFile;
        if (a.second.name != b.second.name) return a.first < b.first;
        // Servers with the same name, such as two untracked ones both called "Storybook", are
        // ordered by id, which for those is the address.
        return a.second.id < b.second.id;
    });
    entries.clear();
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace morvex
