#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace morvex::test {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// A decoded PNG whose pixels a test can sample.
class PngImage {
  public:
    // Empty unless `bytes` carry the PNG signature and decode.
    static std::optional<PngImage> decode(const std::vector<std::uint8_t>& bytes);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Straight (not premultiplied) colour; all -1 outside the image.
    Rgba pixel(int x, int y) const;

  private:
    int m_width = 0;
    int m_height = 0;
    // Premultiplied ARGB, one native-endian 32-bit word per pixel, as GDK downloads it.
    std::vector<std::uint32_t> m_argb;
};

// Whether each channel of `actual` is within `tolerance` of the expected colour.
bool colourNear(Rgba actual, int r, int g, int b, int tolerance = 2);

} // namespace morvex::test
