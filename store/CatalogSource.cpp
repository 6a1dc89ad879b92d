/*
 * Works out which Storybook address a document's stories come from, builds the key that identifies
 * that source, and keeps the story index on disk between runs. The address comes from the
 * workspace connection or, failing that, from a vote among story items, and then forms the middle
 * field of the key. The cache stores raw index bytes and parses them on reading, so a damaged file
 * counts as no cache.
 */
#include "store/CatalogSource.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"
#include "storybook/ComponentFreshness.h"
#include "storybook/StoryIndexParser.h"

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace morvex {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> mostUsedStoryAddress(std::ranges::input_range auto&& items) {
    std::map<std::string, int> votes;
    for (const CanvasNode& item : items)
        if (const auto* story = storyContent(item); story && !story->baseURL.empty()) ++votes[story->baseURL];
    std::optional<std::string> winner;
    int best = 0;
    // The map iterates in address order and only a strictly higher count replaces the winner, so a
    // tie goes to the address that sorts first: counts a=2, b=2 give a, whatever the item order.
    for (const auto& [address, count] : votes)
        if (count > best) {
            best = count;
            winner = address;
        }
    return winner;
}

} // namespace

std::optional<std::string> inferredStorybookURL(const std::vector<CanvasNode>& items) {
    return mostUsedStoryAddress(items);
}

std::optional<std::string> inferredStorybookURL(const CanvasModel& model) {
    return mostUsedStoryAddress(model.selectedItems());
}

std::optional<std::string> storybookAddress(const CanvasModel& model) {
    if (const auto& connection = model.workspace(); connection && !connection->storybookURL.empty())
        return connection->storybookURL;
    return inferredStorybookURL(model);
}

std::string catalogSourceKey(const CanvasModel& model) {
    return catalogSourceKey(model, storybookAddress(model));
}

std::string catalogSourceKey(const CanvasModel& model, const std::optional<std::string>& address) {
    const auto& connection = model.workspace();
    // Both separators are added even when a field is empty, which catalogProjectPart relies on to
    // find its cut. A model with no connection, address or file yields "||".
    std::string key = connection ? connection->repositoryRoot : std::string();
    key += '|';
    key += address.value_or("");
    key += '|';
    if (model.fileURL()) key += model.fileURL()->string();
    return key;
}

std::string catalogProjectPart(std::string_view sourceKey) {
    auto first = sourceKey.find('|');
    if (first == std::string_view::npos) return std::string(sourceKey);
    auto second = sourceKey.find('|', first + 1);
    // Cuts before the second '|': "/app|addr|/a.doc" becomes "/app|addr". With only one separator,
    // the npos length keeps the whole key.
    return std::string(sourceKey.substr(0, second));
}

std::optional<fs::path> catalogCacheURL(const std::optional<WorkspaceConnection>& connection) {
    if (!connection) return std::nullopt;
    fs::path caches = AppPaths::caches();
    if (caches.empty()) return std::nullopt;
    // A change to any of these three values selects another cache file. Hashing them also gives a
    // fixed-length name free of path separators.
    std::string identity =
        connection->repositoryRoot + "|" + connection->storybookRelativePath + "|" + connection->storybookURL;
    return caches / "app.morvex.Morvex" / "StoryIndexes" / (sha256Hex(identity) + ".json");
}

std::string storyIndexFingerprint(std::string_view indexBytes) {
    auto catalog = StoryIndexParser::catalog(indexBytes);
    if (catalog) return ComponentFreshnessTracker::catalogFingerprint(*catalog);
    return sha256Hex(indexBytes);
}

std::optional<CachedStoryIndex> readCachedStoryIndex(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (stream.bad()) return std::nullopt;
    std::string data = std::move(bytes).str();
    auto catalog = StoryIndexParser::catalog(data);
    if (!catalog) return std::nullopt;
    // Computed before the catalog is moved from, and by the same function storyIndexFingerprint
    // uses for bytes that parse, so cached and served indexes can be compared.
    std::string fingerprint = ComponentFreshnessTracker::catalogFingerprint(*catalog);
    return CachedStoryIndex{std::move(*catalog), std::move(fingerprint)};
}

void writeCachedStoryIndex(const fs::path& file, std::string_view indexBytes) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        logDebug("store", "story index cache folder not made: " + error.message());
        return;
    }
    if (auto written = writeFileAtomically(file, indexBytes); !written)
        logDebug("store", "story index cache not written: " + written.error().message);
}

void writeCachedStoryIndexInBackground(fs::path file, std::string indexBytes) {
    // The thread is detached, so it must own the path and bytes; the caller's strings may be gone
    // before it writes.
    std::thread([file = std::move(file), bytes = std::move(indexBytes)] {
        writeCachedStoryIndex(file, bytes);
    }).detach();
}

} // namespace morvex
