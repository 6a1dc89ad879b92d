/*
 * Keeps the item pictures on disk, in a folder for each colour scheme and document. Paths are
 * worked out on the caller's thread, while saves and removals become jobs for a single worker that
 * touches the disk in the order of the calls. A save puts the new file in place first and then
 * deletes the item's other pictures, which it finds through an in-memory index used by worker jobs
 * alone. Picture reads and the arg side files bypass the queue, so a reader that must see a save
 * just asked for has to call waitForPendingWork first.
 */
#include "preview/PreviewSnapshotStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <glib.h>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace morvex {
namespace {

std::filesystem::path cacheRoot() {
    const char* root = std::getenv("MORVEX_PREVIEW_CACHE_ROOT");
    // An empty value counts as unset; otherwise the snapshot folder would be relative to the
    // working directory.
    if (root && *root) return root;
    return AppPaths::caches();
}

std::filesystem::path snapshotsRoot() {
    return cacheRoot() / "app.morvex.Morvex" / "LastGoodPreviews";
}

// Atomic because paths may be built on a thread other than the one that sets the scheme. A path
// keeps the scheme it was built with, so a save queued before a switch still lands in the old
// scheme's folder.
std::atomic<ColorScheme> currentScheme{ColorScheme::light};

std::string_view schemeFolder(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

// Appends instead of replacing the extension, so that a snapshot and its older form get separate
// side files: "x.preview" gives "x.preview.args.json" and "x.png" gives "x.png.args.json".
std::filesystem::path withAppendedExtension(const std::filesystem::path& file, std::string_view extension) {
    std::filesystem::path out = file;
    out += ".";
    out += extension;
    return out;
}

// The set iterates in ascending order, so equal sets give equal text; writeKnownArgKeys depends on
// this to skip needless writes.
std::string keysJson(const std::set<std::string>& keys) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& key : keys)
        array.push_back(key);
    auto json = writeJson(array);
    return json ? *json : "[]";
}

// The cache's one worker thread: jobs run one at a time, in order, off the main thread.
class SnapshotCacheQueue {
  public:
    static SnapshotCacheQueue& shared() {
        static SnapshotCacheQueue queue;
        return queue;
    }

    void push(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            // Counted before the pool gets the job: the worker could otherwise finish it before it
            // was counted, and a waiter could see zero with work still pending.
            ++m_outstanding;
        }
        // The pool carries a bare pointer, so the job moves to the heap here and run takes
        // ownership of it.
        g_thread_pool_push(m_pool, new std::function<void()>(std::move(job)), nullptr);
    }

    // Also waits for jobs that others push in the meantime. Must not be called from a job: that
    // job stays counted until it returns, so the wait would never end.
    void waitUntilIdle() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_outstanding == 0; });
    }

  private:
    // The limit of one thread is what keeps jobs in order and lets StoredPictureIndex do without a
    // lock.
    SnapshotCacheQueue() : m_pool(g_thread_pool_new(&SnapshotCacheQueue::run, this, 1, FALSE, nullptr)) {}

    static void run(gpointer data, gpointer self) {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
        (*job)();
        auto* queue = static_cast<SnapshotCacheQueue*>(self);
        std::lock_guard lock(queue->m_mutex);
        if (--queue->m_outstanding == 0) queue->m_idle.notify_all();
    }

    GThreadPool* m_pool;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_outstanding = 0;
};

// The item id a picture's file name begins with; empty for any other file.
std::string pictureItemID(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    constexpr std::size_t kUuidLength = 36;
    // Accepts both "<id>-<digits>.preview" and "<id>.png", and their side files too. Only the
    // length and the character after the id are checked, not that the 36 characters form an id.
    if (name.size() <= kUuidLength || (name[kUuidLength] != '-' && name[kUuidLength] != '.')) return {};
    return name.substr(0, kUuidLength);
}

// What each item has in the folders pictures were saved in: a folder is
// listed once, at its first save, and the saves and removals after it keep
// the list, so a save does not read the whole folder of a large document.
// Touched only on the cache's worker.
class StoredPictureIndex {
  public:
    static StoredPictureIndex& shared() {
        static StoredPictureIndex index;
        return index;
    }

    // An item shows one thing at a time: pictures of what it held before are
    // never asked for again, and would only fill the folder. Removes them,
    // with their side files, and keeps `snapshot` as the item's one picture.
    void removeOtherPicturesOfItem(const std::filesystem::path& snapshot) {
        std::string item = pictureItemID(snapshot);
        if (item.empty()) return;
        std::set<std::filesystem::path>& files = folder(snapshot.parent_path())[item];
        std::string name = snapshot.filename().string();
        std::error_code error;
        // The folder may have been listed after the new picture was written, so the set can hold
        // the snapshot itself. The prefix test spares its side file as well: "x.preview.args.json"
        // starts with "x.preview".
        for (const auto& file : files)
            if (file != snapshot && !file.filename().string().starts_with(name)) {
                std::filesystem::remove(file, error);
                // Side files are written on the main thread, after the folder was listed.
                std::filesystem::remove(PreviewSnapshotStore::argsSideFile(file), error);
            }
        // The spared side file need not stay listed: when a later picture replaces this one, its
        // side file name is derived from the picture's.
        files = {snapshot};
    }

    // A folder not listed yet needs no change, since its first listing will read the disk after
    // the removal.
    void forget(const std::filesystem::path& snapshot) {
        auto known = m_folders.find(snapshot.parent_path());
        if (known == m_folders.end()) return;
        if (auto item = known->second.find(pictureItemID(snapshot)); item != known->second.end())
            item->second.erase(snapshot);
    }

  private:
    using ItemFiles = std::map<std::string, std::set<std::filesystem::path>>;

    // The entry is made before the listing, so a folder that can't be read, or only in part, still
    // counts as listed and is not tried again.
    ItemFiles& folder(const std::filesystem::path& path) {
        auto [known, added] = m_folders.try_emplace(path);
        if (!added) return known->second;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error))
            if (std::string item = pictureItemID(entry->path()); !item.empty())
                known->second[item].insert(entry->path());
        return known->second;
    }

    std::map<std::filesystem::path, ItemFiles> m_folders;
};

void writeSnapshotNow(const SnapshotBitmap& bitmap, const std::filesystem::path& snapshot) {
    (void)ensureDirectory(snapshot.parent_path());
    auto bytes = PreviewSnapshotCodec::encode(bitmap, PreviewSnapshotCodec::localWebPEncoder());
    // Returning here on failure, before anything is deleted, is what keeps the previous picture.
    if (!bytes || !writeFileAtomically(snapshot, *bytes)) return;
    std::error_code ignored;
    // A snapshot that itself ends in ".png" is its own legacyImage; without this test the picture
    // just written would be deleted.
    if (snapshot.extension() == ".preview")
        std::filesystem::remove(PreviewSnapshotStore::legacyImage(snapshot), ignored);
    StoredPictureIndex::shared().removeOtherPicturesOfItem(snapshot);
}

} // namespace

std::filesystem::path PreviewSnapshotStore::url(const Uuid& documentID, const Uuid& itemID,
                                                std::uint64_t fingerprint) {
    return urlInFolder(documentFolder(documentID), itemID, fingerprint);
}

std::filesystem::path PreviewSnapshotStore::documentFolder(const Uuid& documentID) {
    return snapshotsRoot() / schemeFolder(currentScheme) / documentID.toString();
}

std::filesystem::path PreviewSnapshotStore::urlInFolder(const std::filesystem::path& documentFolder,
                                                        const Uuid& itemID, std::uint64_t fingerprint) {
    // Sixteen digits and the terminating zero. Zero padding keeps the width fixed: 255 becomes
    // "00000000000000ff".
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(fingerprint));
    return documentFolder / (itemID.toString() + "-" + digits + ".preview");
}

void PreviewSnapshotStore::setColorScheme(ColorScheme scheme) {
    currentScheme = scheme;
    static std::once_flag swept;
    std::call_once(swept, [] {
        // The root is worked out now and captured; the sweep then runs ahead of any save queued
        // after it.
        SnapshotCacheQueue::shared().push([root = snapshotsRoot()] {
            // Documents' folders right under the root hold pictures drawn in
            // whatever scheme the process had then.
            std::error_code error;
            // Collected first and removed afterwards, because changing a folder while iterating
            // over it leaves open what the iterator will still see. Only names that parse as ids
            // are taken, so "light" and "dark" stay.
            std::vector<std::filesystem::path> stale;
            for (std::filesystem::directory_iterator entry(root, error), end; !error && entry != end;
                 entry.increment(error))
                if (Uuid::parse(entry->path().filename().string())) stale.push_back(entry->path());
            for (const auto& folder : stale)
                std::filesystem::remove_all(folder, error);
        });
    });
}

ColorScheme PreviewSnapshotStore::colorScheme() {
    return currentScheme;
}

std::filesystem::path PreviewSnapshotStore::legacyImage(const std::filesystem::path& snapshot) {
    std::filesystem::path out = snapshot;
    out.replace_extension("png");
    return out;
}

// Returns the older path even when neither file exists, so the caller must still handle a failed
// read.
std::filesystem::path PreviewSnapshotStore::existingFile(const std::filesystem::path& snapshot) {
    std::error_code error;
    return std::filesystem::exists(snapshot, error) ? snapshot : legacyImage(snapshot);
}

std::optional<SnapshotBitmap> PreviewSnapshotStore::load(const std::filesystem::path& snapshot,
                                                         int maximumPixels) {
    return PreviewSnapshotCodec::decode(existingFile(snapshot), maximumPixels);
}

int PreviewSnapshotStore::pixelDimension(const std::filesystem::path& snapshot) {
    return PreviewSnapshotCodec::pixelDimension(existingFile(snapshot));
}

void PreviewSnapshotStore::saveInBackground(SnapshotBitmap bitmap, const std::filesystem::path& snapshot) {
    SnapshotCacheQueue::shared().push(
        [bitmap = std::move(bitmap), snapshot] { writeSnapshotNow(bitmap, snapshot); });
}

void PreviewSnapshotStore::remove(const std::filesystem::path& snapshot) {
    // The side files are written on the caller's thread, so they go there too:
    // keys written after this call survive it, as a save asked for before it does not.
    std::error_code ignored;
    for (const auto& file : {snapshot, legacyImage(snapshot)})
        std::filesystem::remove(argsSideFile(file), ignored);
    SnapshotCacheQueue::shared().push([snapshot] {
        std::error_code ignored;
        std::filesystem::remove(snapshot, ignored);
        std::filesystem::remove(legacyImage(snapshot), ignored);
        StoredPictureIndex::shared().forget(snapshot);
    });
}

void PreviewSnapshotStore::waitForPendingWork() {
    SnapshotCacheQueue::shared().waitUntilIdle();
}

std::filesystem::path PreviewSnapshotStore::argsSideFile(const std::filesystem::path& snapshot) {
    return withAppendedExtension(snapshot, "args.json");
}

std::set<std::string> PreviewSnapshotStore::readKnownArgKeys(const std::filesystem::path& snapshot) {
    std::error_code error;
    std::filesystem::path file = argsSideFile(snapshot);
    // The older file is consulted only when the newer one is absent; a newer file that is damaged
    // gives an empty set, not the older keys.
    if (!std::filesystem::exists(file, error)) file = argsSideFile(legacyImage(snapshot));
    auto bytes = readFile(file);
    if (!bytes) return {};
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_array()) return {};
    std::set<std::string> keys;
    for (const auto& entry : *parsed) {
        // One entry of another type rejects the whole file: ["a", 1] gives no keys, not "a" alone.
        if (!entry.is_string()) return {};
        keys.insert(entry.get<std::string>());
    }
    return keys;
}

void PreviewSnapshotStore::writeKnownArgKeys(const std::filesystem::path& snapshot,
                                             const std::set<std::string>& keys) {
    std::filesystem::path file = argsSideFile(snapshot);
    std::string contents = keysJson(keys);
    // Compares the text byte for byte, so the same keys in another layout are written again.
    if (auto existing = readFile(file); existing && *existing == contents) return;
    if (!ensureDirectory(file.parent_path())) return;
    (void)writeFileAtomically(file, contents);
}

} // namespace morvex
