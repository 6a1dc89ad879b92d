#include "preview/PreviewSnapshotImages.h"

#include "preview/PixelMemory.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/TextureImage.h"

#include <cstring>
#include <gdk/gdk.h>

namespace morvex {
namespace {

// A background read of a picture, or only of its size, on its way to the
// main loop.
struct SnapshotLoad {
    std::filesystem::path snapshot;
    int maximumPixels = 0;
    std::function<void(std::shared_ptr<const StillImage>)> done;
    std::function<void(int)> sizeDone;
    std::optional<SnapshotBitmap> bitmap;
    int pixelDimension = 0;
};

gboolean deliverSnapshotLoad(gpointer data) {
    std::unique_ptr<SnapshotLoad> load(static_cast<SnapshotLoad*>(data));
    if (load->sizeDone)
        load->sizeDone(load->pixelDimension);
    else
        load->done(load->bitmap ? PreviewSnapshotImages::imageOf(*load->bitmap) : nullptr);
    return G_SOURCE_REMOVE;
}

void runSnapshotLoad(gpointer data, gpointer) {
    auto* load = static_cast<SnapshotLoad*>(data);
    if (load->sizeDone)
        load->pixelDimension = PreviewSnapshotStore::pixelDimension(load->snapshot);
    else
        load->bitmap = PreviewSnapshotStore::load(load->snapshot, load->maximumPixels);
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliverSnapshotLoad, load, nullptr);
}

// Reads run beside the store's writes: a picture file is replaced whole, so
// a read sees the old picture or the new one.
GThreadPool* snapshotReaders() {
    static GThreadPool* pool = g_thread_pool_new(runSnapshotLoad, nullptr, 2, FALSE, nullptr);
    return pool;
}

} // namespace

std::shared_ptr<const StillImage> PreviewSnapshotImages::load(const std::filesystem::path& snapshot,
                                                              int maximumPixels) {
    auto bitmap = PreviewSnapshotStore::load(snapshot, maximumPixels);
    return bitmap ? PreviewSnapshotImages::imageOf(*bitmap) : nullptr;
}

void PreviewSnapshotImages::loadInBackground(const std::filesystem::path& snapshot, int maximumPixels,
                                             std::function<void(std::shared_ptr<const StillImage>)> done) {
    auto load = std::make_unique<SnapshotLoad>();
    load->snapshot = snapshot;
    load->maximumPixels = maximumPixels;
    load->done = std::move(done);
    g_thread_pool_push(snapshotReaders(), load.release(), nullptr);
}

void PreviewSnapshotImages::pixelDimensionInBackground(const std::filesystem::path& snapshot,
                                                       std::function<void(int)> done) {
    auto load = std::make_unique<SnapshotLoad>();
    load->snapshot = snapshot;
    load->sizeDone = std::move(done);
    g_thread_pool_push(snapshotReaders(), load.release(), nullptr);
}

void PreviewSnapshotImages::saveInBackground(const std::shared_ptr<const StillImage>& image,
                                             const std::filesystem::path& snapshot) {
    if (auto bitmap = bitmapOf(image)) PreviewSnapshotStore::saveInBackground(std::move(*bitmap), snapshot);
}

void PreviewSnapshotImages::waitForWrites() {
    PreviewSnapshotStore::waitForPendingWork();
}

std::optional<SnapshotBitmap>
PreviewSnapshotImages::bitmapOf(const std::shared_ptr<const StillImage>& image) {
    GdkTexture* texture = TextureImage::textureOf(image);
    if (!texture) return std::nullopt;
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
    PixelMemory memory(bitmap.pixels.size());
    if (!memory.data()) return nullptr;
    std::memcpy(memory.data(), bitmap.pixels.data(), bitmap.pixels.size());
    GBytes* bytes = memory.release();
    // The bitmap's layout is GDK's default memory format.
    GdkTexture* texture = gdk_memory_texture_new(bitmap.width, bitmap.height, GDK_MEMORY_DEFAULT, bytes,
                                                 static_cast<gsize>(bitmap.stride));
    g_bytes_unref(bytes);
    auto image = std::make_shared<TextureImage>(texture);
    g_object_unref(texture);
    return image;
}

} // namespace morvex
