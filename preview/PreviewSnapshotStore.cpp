#include "preview/PreviewSnapshotStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"

#include <cstdlib>
#include <system_error>

namespace morvex {
namespace {

std::filesystem::path cacheRoot() {
    const char* root = std::getenv("MORVEX_PREVIEW_CACHE_ROOT");
    if (root && *root) return root;
    return AppPaths::caches();
}

std::filesystem::path withAppendedExtension(const std::filesystem::path& file, std::string_view extension) {
    std::filesystem::path out = file;
    out += ".";
    out += extension;
    return out;
}

std::string keysJson(const std::set<std::string>& keys) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& key : keys)
        array.push_back(key);
    auto json = writeJson(array);
    return json ? *json : "[]";
}

} // namespace

std::filesystem::path PreviewSnapshotStore::url(const Uuid& documentID, const Uuid& itemID) {
    return cacheRoot() / "app.morvex.Morvex" / "LastGoodPreviews" / documentID.toString() /
           (itemID.toString() + ".preview");
}

std::filesystem::path PreviewSnapshotStore::legacyImage(const std::filesystem::path& snapshot) {
    std::filesystem::path out = snapshot;
    out.replace_extension("png");
    return out;
}

void PreviewSnapshotStore::remove(const std::filesystem::path& snapshot) {
    std::error_code ignored;
    for (const auto& file : {snapshot, legacyImage(snapshot)}) {
        std::filesystem::remove(file, ignored);
        std::filesystem::remove(argsSideFile(file), ignored);
    }
}

std::filesystem::path PreviewSnapshotStore::argsSideFile(const std::filesystem::path& snapshot) {
    return withAppendedExtension(snapshot, "args.json");
}

std::set<std::string> PreviewSnapshotStore::readKnownArgKeys(const std::filesystem::path& snapshot) {
    std::error_code error;
    std::filesystem::path file = argsSideFile(snapshot);
    if (!std::filesystem::exists(file, error)) file = argsSideFile(legacyImage(snapshot));
    auto bytes = readFile(file);
    if (!bytes) return {};
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_array()) return {};
    std::set<std::string> keys;
    for (const auto& entry : *parsed) {
        if (!entry.is_string()) return {};
        keys.insert(entry.get<std::string>());
    }
    return keys;
}

void PreviewSnapshotStore::writeKnownArgKeys(const std::filesystem::path& snapshot,
                                             const std::set<std::string>& keys) {
    std::filesystem::path file = argsSideFile(snapshot);
    std::string contents = keysJson(keys);
    if (auto existing = readFile(file); existing && *existing == contents) return;
    if (!ensureDirectory(file.parent_path())) return;
    (void)writeFileAtomically(file, contents);
}

} // namespace morvex
