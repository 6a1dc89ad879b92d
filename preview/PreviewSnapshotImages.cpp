#include "preview/PreviewSnapshotImages.h"

#include "platform/AtomicFile.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/TextureImage.h"

#include <cairo.h>
#include <condition_variable>
#include <gdk/gdk.h>
#include <mutex>
#include <string>
#include <vector>

namespace morvex {
namespace {

struct PendingWrite {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::filesystem::path file;
};

// Writes run one at a time, in order, away from the main thread.
class SnapshotWriter {
  public:
    static SnapshotWriter& shared() {
        static SnapshotWriter writer;
        return writer;
    }

    void push(std::unique_ptr<PendingWrite> write) {
        {
            std::lock_guard lock(m_mutex);
            ++m_outstanding;
        }
        g_thread_pool_push(m_pool, write.release(), nullptr);
    }

    void waitUntilIdle() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_outstanding == 0; });
    }

  private:
    SnapshotWriter() : m_pool(g_thread_pool_new(&SnapshotWriter::run, this, 1, FALSE, nullptr)) {}

    static void run(gpointer data, gpointer self) {
        std::unique_ptr<PendingWrite> write(static_cast<PendingWrite*>(data));
        encodeAndWrite(*write);
        auto* writer = static_cast<SnapshotWriter*>(self);
        std::lock_guard lock(writer->m_mutex);
        if (--writer->m_outstanding == 0) writer->m_idle.notify_all();
    }

    static void encodeAndWrite(PendingWrite& write) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            write.pixels.data(), CAIRO_FORMAT_ARGB32, write.width, write.height, write.stride);
        std::string png;
        cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(surface);
        if (png.empty() || !ensureDirectory(write.file.parent_path())) return;
        (void)writeFileAtomically(write.file, png);
    }

    GThreadPool* m_pool;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_outstanding = 0;
};

} // namespace

std::shared_ptr<const StillImage> PreviewSnapshotImages::load(const std::filesystem::path& snapshot,
                                                              int maximumPixels) {
    if (auto image = TextureImage::load(snapshot, maximumPixels)) return image;
    return TextureImage::load(PreviewSnapshotStore::legacyImage(snapshot), maximumPixels);
}

void PreviewSnapshotImages::saveInBackground(const std::shared_ptr<const StillImage>& image,
                                             const std::filesystem::path& snapshot) {
    GdkTexture* texture = TextureImage::textureOf(image);
    if (!texture) return;
    auto write = std::make_unique<PendingWrite>();
    write->width = gdk_texture_get_width(texture);
    write->height = gdk_texture_get_height(texture);
    write->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, write->width);
    write->pixels.resize(static_cast<std::size_t>(write->stride) * write->height);
    // Downloaded here: a texture belongs to the main thread.
    gdk_texture_download(texture, write->pixels.data(), static_cast<gsize>(write->stride));
    write->file = snapshot;
    SnapshotWriter::shared().push(std::move(write));
}

void PreviewSnapshotImages::waitForWrites() {
    SnapshotWriter::shared().waitUntilIdle();
}

} // namespace morvex
