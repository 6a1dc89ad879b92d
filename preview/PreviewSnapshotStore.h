#pragma once

#include "platform/Uuid.h"

#include <filesystem>
#include <set>
#include <string>

namespace morvex {

// Where the last good picture of each item is kept between runs, with the
// story arg keys its page knew. Decoding and encoding the pictures belongs to
// the views; this is the layout on disk.
struct PreviewSnapshotStore {
    // "<cache root>/app.morvex.Morvex/LastGoodPreviews/<document id>/<item id>.preview";
    // the cache root is $MORVEX_PREVIEW_CACHE_ROOT when set, else the user's cache folder.
    static std::filesystem::path url(const Uuid& documentID, const Uuid& itemID);
    // The older file beside it: the same name with the extension "png".
    static std::filesystem::path legacyImage(const std::filesystem::path& snapshot);
    // Deletes the snapshot, its older form and their args side files; errors are ignored.
    static void remove(const std::filesystem::path& snapshot);

    // "<snapshot>.args.json": the known arg keys as a compact JSON array, ascending.
    static std::filesystem::path argsSideFile(const std::filesystem::path& snapshot);
    // The side file's keys, or those of the older "<name>.png.args.json"; empty on any failure.
    static std::set<std::string> readKnownArgKeys(const std::filesystem::path& snapshot);
    // Writes the side file unless it already holds exactly these keys; errors are ignored.
    static void writeKnownArgKeys(const std::filesystem::path& snapshot, const std::set<std::string>& keys);
};

} // namespace morvex
