#pragma once

#include "platform/DesktopColorScheme.h"
#include "platform/Uuid.h"
#include "preview/PreviewSnapshotCodec.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace morvex {

// Where the last good picture of each item is kept between runs, with the
// story arg keys its page knew. Saves and removals run one after another on
// the cache's worker thread, in the order they were asked for, so a removal
// is never undone by a save asked for before it.
struct PreviewSnapshotStore {
    // "<cache root>/app.morvex.Morvex/LastGoodPreviews/<scheme>/<document id>/<item
    // id>-<fingerprint>.preview", the scheme "light" or "dark" as pages are drawn now, the fingerprint (16
    // hexadecimal digits) that of what the item held when its picture was taken (`storedPictureFingerprint`);
    // the cache root is $MORVEX_PREVIEW_CACHE_ROOT when set, else the user's cache folder.
    static std::filesystem::path url(const Uuid& documentID, const Uuid& itemID, std::uint64_t fingerprint);
    // The same from the document's folder, worked out once for many items.
    static std::filesystem::path documentFolder(const Uuid& documentID);
    static std::filesystem::path urlInFolder(const std::filesystem::path& documentFolder, const Uuid& itemID,
                                             std::uint64_t fingerprint);
    // The colour scheme pages are drawn in from now on. Each scheme keeps
    // pictures of its own: one of the other shows a page as it no longer
    // looks. The first call also clears away pictures of a time when the
    // scheme was not kept apart.
    static void setColorScheme(ColorScheme scheme);
    static ColorScheme colorScheme();
    // The older file beside it: the same name with the extension "png".
    static std::filesystem::path legacyImage(const std::filesystem::path& snapshot);
    // The file a reader opens: the snapshot when it exists, else its older form.
    static std::filesystem::path existingFile(const std::filesystem::path& snapshot);

    // Blocking reads, for worker threads (or a test): the picture decoded at
    // most `maximumPixels` on its longer side, and that side as stored, from
    // the header alone (0 when unreadable).
    static std::optional<SnapshotBitmap> load(const std::filesystem::path& snapshot, int maximumPixels);
    static int pixelDimension(const std::filesystem::path& snapshot);

    // Encodes and writes atomically on the worker, then deletes the older
    // ".png" form and the item's pictures of what it held before (with their
    // side files); failures leave the previous picture and are not reported.
    static void saveInBackground(SnapshotBitmap bitmap, const std::filesystem::path& snapshot);
    // Deletes the snapshot and its older form on the worker, after any save
    // asked for before, and their args side files at once; errors are ignored.
    static void remove(const std::filesystem::path& snapshot);
    // Blocks until every save and removal asked for so far has finished.
    static void waitForPendingWork();

    // "<snapshot>.args.json": the known arg keys as a compact JSON array, ascending.
    static std::filesystem::path argsSideFile(const std::filesystem::path& snapshot);
    // The side file's keys, or those of the older "<name>.png.args.json"; empty on any failure.
    static std::set<std::string> readKnownArgKeys(const std::filesystem::path& snapshot);
    // Writes the side file unless it already holds exactly these keys; errors are ignored.
    static void writeKnownArgKeys(const std::filesystem::path& snapshot, const std::set<std::string>& keys);
};

} // namespace morvex
