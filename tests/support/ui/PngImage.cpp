/*
 * Decodes a PNG through a GdkTexture into a plain pixel array, so that sampling needs no GDK
 * object. pixel() converts the stored premultiplied words to straight colour on each call, and
 * colourNear compares such a sample with an expected colour.
 */
#include "tests/support/ui/PngImage.h"

#include <algorithm>
#include <cstdlib>
#include <gdk/gdk.h>

namespace morvex::test {

std::optional<PngImage> PngImage::decode(const std::vector<std::uint8_t>& bytes) {
    // GDK decodes other formats too; a caller asking for a PNG must get one.
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kSignature ||
        !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
        return std::nullopt;

    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GdkTexture* texture = gdk_texture_new_from_bytes(data, nullptr);
    g_bytes_unref(data);
    // A correct signature does not mean that the rest decodes.
    if (!texture) return std::nullopt;

    PngImage image;
    image.m_width = gdk_texture_get_width(texture);
    image.m_height = gdk_texture_get_height(texture);
    image.m_argb.resize(static_cast<std::size_t>(image.m_width) * image.m_height);
    gdk_texture_download(texture, reinterpret_cast<guchar*>(image.m_argb.data()),
                         static_cast<gsize>(image.m_width) * sizeof(std::uint32_t));
    g_object_unref(texture);
    return image;
}

Rgba PngImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {-1, -1, -1, -1};
    std::uint32_t word = m_argb[static_cast<std::size_t>(y) * m_width + x];
    int a = static_cast<int>(word >> 24);
    // Undoes the premultiplication, rounding to the nearest value: with a = 128, a stored 64 gives
    // (64 * 255 + 64) / 128 = 128. Zero alpha would divide by zero and gives 0 instead. The mask
    // drops the higher channels that the shifts below leave in place.
    auto straight = [a](std::uint32_t channel) {
        return a == 0 ? 0 : static_cast<int>((channel & 0xff) * 255 + a / 2) / a;
    };
    return {straight(word >> 16), straight(word >> 8), straight(word), a};
}

// Alpha is not compared; a caller that cares about it checks it separately.
bool colourNear(Rgba actual, int r, int g, int b, int tolerance) {
    return std::abs(actual.r - r) <= tolerance && std::abs(actual.g - g) <= tolerance &&
           std::abs(actual.b - b) <= tolerance;
}

} // namespace morvex::test
