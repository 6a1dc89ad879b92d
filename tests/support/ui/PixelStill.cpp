/*
 * Copies raw pixels into a GdkTexture and wraps that in a TextureImage.
 */
#include "tests/support/ui/PixelStill.h"

#include "preview/TextureImage.h"

#include <gdk/gdk.h>

namespace morvex::test {

std::shared_ptr<const StillImage> stillFromPixels(int width, int height,
                                                  const std::vector<std::uint8_t>& rgba) {
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    // Rows are tightly packed: a width of 10 gives a stride of 40 bytes, so rgba must hold width *
    // height * 4 bytes.
    GdkTexture* texture =
        gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(width) * 4);
    g_bytes_unref(bytes);
    auto image = std::make_shared<TextureImage>(texture);
    g_object_unref(texture);
    return image;
}

} // namespace morvex::test
