/*
 * Moves stored pictures between the snapshot store, which works in plain bitmaps, and the GDK
 * textures shown on screen. Background reads go through a small thread pool: a worker reads and
 * decodes, then posts an idle callback, and the main loop builds the texture and calls back.
 * Saving runs the other way, downloading the texture on the calling thread before the store takes
 * over the bitmap. Each heap-allocated request has one owner at a time, passing from caller to
 * worker and, for a size read, on to the idle callback.
 */
#include "preview/PreviewSnapshotImages.h"

#include "preview/PixelMemory.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/TextureImage.h"

#include <cstring>
#include <gdk/gdk.h>

namespace morvex {
namespace {

// A background read of many items' pictures; each one read is delivered on
// its own, as soon as it is decoded.
struct SnapshotBatch {
    std::filesystem::path folder;
    std::vector<StoredPictureRequest> requests;
    // Shared because deliveries can still be waiting in the main loop after the worker has deleted
    // the batch.
    std::shared_ptr<const std::function<void(const Uuid&, std::shared_ptr<const StillImage>)>> found;
};

// One decoded picture on its way to the main loop; it carries all it needs, independent of the
// batch.
struct SnapshotBatchDelivery {
    Uuid itemID;
    SnapshotBitmap bitmap;
    std::shared_ptr<const std::function<void(const Uuid&, std::shared_ptr<const StillImage>)>> found;
};

// Runs on the main loop, where the texture is made. The unique_ptr frees the delivery even if the
// callback throws. The callback receives null when imageOf finds no memory for the pixels.
gboolean deliverSnapshotBatchItem(gpointer data) {
    std::unique_ptr<SnapshotBatchDelivery> delivery(static_cast<SnapshotBatchDelivery*>(data));
    (*delivery->found)(delivery->itemID, PreviewSnapshotImages::imageOf(delivery->bitmap));
    return G_SOURCE_REMOVE;
}

void runSnapshotBatch(SnapshotBatch& batch) {
    // A document never captured has no folder: one look answers for all its items.
    std::error_code error;
    if (!std::filesystem::is_directory(batch.folder, error)) return;
    // Works through the requests in order on one thread. An item whose picture cannot be loaded is
    // skipped without a callback, so the caller hears only of those found.
    for (const auto& request : batch.requests) {
        auto snapshot = PreviewSnapshotStore::urlInFolder(batch.folder, request.itemID, request.fingerprint);
        auto bitmap = PreviewSnapshotStore::load(snapshot, request.maximumPixels);
        if (!bitmap) continue;
        // The bitmap is moved into the delivery, so no pixels are copied between threads.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliverSnapshotBatchItem,
                        new SnapshotBatchDelivery{request.itemID, std::move(*bitmap), batch.found}, nullptr);
    }
}

// A background read of a picture's size on its way to the main loop, or of
// many pictures, each delivered on its own.
struct SnapshotLoad {
    std::filesystem::path snapshot;
    std::function<void(int)> sizeDone;
    int pixelDimension = 0;
    // When set, the load is a batch and the three fields above go unused.
    std::optional<SnapshotBatch> batch;
};

// Takes the load back from the worker and frees it after the callback. `sizeDone` is called
// unchecked, so it must not be empty.
gboolean deliverSnapshotLoad(gpointer data) {
    std::unique_ptr<SnapshotLoad> load(static_cast<SnapshotLoad*>(data));
    load->sizeDone(load->pixelDimension);
    return G_SOURCE_REMOVE;
}

// Pool entry point, which owns `data`. A batch ends here and is deleted here, as its deliveries
// stand alone.
void runSnapshotLoad(gpointer data, gpointer) {
    auto* load = static_cast<SnapshotLoad*>(data);
    if (load->batch) {
        runSnapshotBatch(*load->batch);
        delete load;
        return;
    }
    load->pixelDimension = PreviewSnapshotStore::pixelDimension(load->snapshot);
    // Hands ownership to the main loop, which may run and free the load at once: nothing here may
    // touch it after this call, and the size has to be stored before it.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliverSnapshotLoad, load, nullptr);
}

// Reads run beside the store's writes: a picture file is replaced whole, so
// a read sees the old picture or the new one.
GThreadPool* snapshotReaders() {
    // Two shared threads, created on first use and kept for the whole run. A batch occupies one of
    // them until its last item, leaving the other for further reads.
    static GThreadPool* pool = g_thread_pool_new(runSnapshotLoad, nullptr, 2, FALSE, nullptr);
    return pool;
}

} // namespace

// Reads and decodes on the calling thread; null when there is no readable picture.
std::shared_ptr<const StillImage> PreviewSnapshotImages::load(const std::filesystem::path& snapshot,
                                                              int maximumPixels) {
    auto bitmap = PreviewSnapshotStore::load(snapshot, maximumPixels);
    return bitmap ? PreviewSnapshotImages::imageOf(*bitmap) : nullptr;
}

void PreviewSnapshotImages::loadManyInBackground(
    std::filesystem::path documentFolder, std::vector<StoredPictureRequest> requests,
    std::function<void(const Uuid&, std::shared_ptr<const StillImage>)> found) {
    // With nothing to read, no work is queued and `found` is never called.
    if (requests.empty()) return;
    auto load = std::make_unique<SnapshotLoad>();
    load->batch = SnapshotBatch{
        std::move(documentFolder), std::move(requests),
        std::make_shared<const std::function<void(const Uuid&, std::shared_ptr<const StillImage>)>>(
            std::move(found))};
    // The pool takes a raw pointer, so ownership is released to runSnapshotLoad.
    g_thread_pool_push(snapshotReaders(), load.release(), nullptr);
}

void PreviewSnapshotImages::pixelDimensionInBackground(const std::filesystem::path& snapshot,
                                                       std::function<void(int)> done) {
    auto load = std::make_unique<SnapshotLoad>();
    load->snapshot = snapshot;
    load->sizeDone = std::move(done);
    // With `batch` left unset, the worker takes the size path and answers through `sizeDone`.
    g_thread_pool_push(snapshotReaders(), load.release(), nullptr);
}

void PreviewSnapshotImages::saveInBackground(const std::shared_ptr<const StillImage>& image,
                                             const std::filesystem::path& snapshot) {
    // Only the download happens here; an image without a texture is silently not saved.
    if (auto bitmap = bitmapOf(image)) PreviewSnapshotStore::saveInBackground(std::move(*bitmap), snapshot);
}

void PreviewSnapshotImages::waitForWrites() {
    // Covers the store's work only: reads queued in snapshotReaders are not waited for.
    PreviewSnapshotStore::waitForPendingWork();
}

std::optional<SnapshotBitmap>
PreviewSnapshotImages::bitmapOf(const std::shared_ptr<const StillImage>& image) {
    GdkTexture* texture = TextureImage::textureOf(image);
    if (!texture) return std::nullopt;
    // `hasAlpha` keeps its default of true, so the codec later scans the pixels to learn whether
    // the picture is opaque.
    SnapshotBitmap bitmap;
    bitmap.width = gdk_texture_get_width(texture);
    bitmap.height = gdk_texture_get_height(texture);
    bitmap.stride = bitmap.width * 4;
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.stride) * bitmap.height);
    // Downloaded here: a texture belongs to the main thread.
    gdk_texture_download(texture, bitmap.pixels.data(), static_cast<gsize>(bitmap.stride));
    return bitmap;
}

std::shared_ptr<const StillImage> PreviewSnapshotImages::imageOf(const SnapshotBitmap& bitmap) {
    // The pixels are copied, so the texture does not depend on the bitmap, which a delivery frees
    // right after its callback.
    PixelMemory memory(bitmap.pixels.size());
    if (!memory.data()) return nullptr;
    std::memcpy(memory.data(), bitmap.pixels.data(), bitmap.pixels.size());
    GBytes* bytes = memory.release();
    // The bitmap's layout is GDK's default memory format.
    GdkTexture* texture = gdk_memory_texture_new(bitmap.width, bitmap.height, GDK_MEMORY_DEFAULT, bytes,
                                                 static_cast<gsize>(bitmap.stride));
    // The texture holds its own reference to the bytes, so ours can go.
    g_bytes_unref(bytes);
    auto image = std::make_shared<TextureImage>(texture);
    g_object_unref(texture);
    return image;
}

} // namespace morvex
