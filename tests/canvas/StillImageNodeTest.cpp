/*
 * Draws render nodes onto Cairo image surfaces and compares the pixels, holding the nodes made for
 * still pictures to what a plain GSK texture node gives. Each test builds a patterned, opaque
 * picture and turns nodes into pixel arrays, compared whole or at chosen points. The last test
 * looks mainly at node identity, to pin down when the cache may hand out a node again. References
 * need care throughout, since drawing a node uses up the one passed in.
 */
#include "canvas/StillImageNode.h"

#include "preview/TextureImage.h"
#include "tests/support/ui/PixelStill.h"

#include <cairo.h>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

// A picture whose every pixel differs from its neighbours, so that a shift
// or a stretch shows.
std::shared_ptr<const TextureImage> gradient(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Red grows with x and green with y, both staying under 255. At 80 pixels wide, the
            // widest picture here, red still rises by at least 3 from one column to the next.
            pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
            // Blue changes by 7 a column and 13 a row, wrapping at 256, so a shift of one pixel
            // exceeds the difference of 1 that firstDifference lets pass.
            pixel[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
            pixel[3] = 255;
        }
    return std::dynamic_pointer_cast<const TextureImage>(stillFromPixels(width, height, rgba));
}

// The node drawn on a 100 × 100 point surface of `scale` pixels a point.
struct Drawn {
    int side = 0;
    std::vector<std::uint32_t> pixels;
    // Takes surface pixels, not points: at scale 2, point 10 is pixel 20.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * side + x]; }
};

// Takes over the caller's reference to the node and releases it at the end, so a caller that still
// needs the node must pass an extra one.
Drawn draw(GskRenderNode* node, int scale) {
    Drawn drawn{100 * scale, {}};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawn.side, drawn.side);
    // The device scale lets the node keep its point coordinates while the surface has more pixels
    // for each point.
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the stride, so rows are found by it, and the pixels are copied because their
    // memory goes with the surface.
    for (int y = 0; y < drawn.side; ++y)
        for (int x = 0; x < drawn.side; ++x)
            drawn.pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
    cairo_surface_destroy(surface);
    gsk_render_node_unref(node);
    return drawn;
}

// Where two drawings differ by more than rounding in any channel; empty when nowhere.
std::string firstDifference(const Drawn& a, const Drawn& b) {
    // Both drawings must have the same side, as only the first one's is consulted. In each channel
    // 200 against 201 passes, while 200 against 202 is reported.
    for (int y = 0; y < a.side; ++y)
        for (int x = 0; x < a.side; ++x)
            for (int shift = 0; shift < 32; shift += 8) {
                int one = static_cast<int>((a.at(x, y) >> shift) & 0xff);
                int other = static_cast<int>((b.at(x, y) >> shift) & 0xff);
                if (std::abs(one - other) > 1) return std::to_string(x) + "," + std::to_string(y);
            }
    return {};
}

// GTK registers its node types as it starts.
class StillImageNodeTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(gtk_init_check()); }
};

TEST_F(StillImageNodeTest, CairoDrawsWhatATextureNodeDraws) {
    struct Case {
        const char* name;
        int imageWidth, imageHeight;
        graphene_rect_t area;
        int pixelScale, scale;
    };
    // Where pixelScale is 1 or 2, the picture has exactly that many pixels a point and starts on a
    // whole pixel: 80 × 60 pixels fill 40 × 30 points at scale 2, and x = 10.5 lands on pixel 21.
    const Case cases[] = {
        {"stretched, off the pixel grid", 64, 48, GRAPHENE_RECT_INIT(10.3f, 20.6f, 40, 30), 0, 1},
        {"at its own size on whole pixels", 40, 30, GRAPHENE_RECT_INIT(10, 20, 40, 30), 1, 1},
        {"at two pixels a point", 80, 60, GRAPHENE_RECT_INIT(10.5f, 20, 40, 30), 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto downloaded = gradient(c.imageWidth, c.imageHeight);
        // Drawn by these views, it shares its pixels with Cairo; any other is copied once.
        auto shared = TextureImage::redrawn(downloaded->texture(), c.imageWidth, c.imageHeight);
        for (const auto& image : {downloaded, std::shared_ptr<const TextureImage>(shared)}) {
            Drawn texture = draw(gsk_texture_node_new(image->texture(), &c.area), c.scale);
            Drawn cairo = draw(stillImageNode(*image, c.area, true, c.pixelScale), c.scale);
            EXPECT_EQ(firstDifference(texture, cairo), "") << (image == shared ? "shared" : "copied");
        }
    }
}

TEST_F(StillImageNodeTest, APictureAPixelShortOfItsAreaExtendsItsEdgePixels) {
    auto image = gradient(40, 30);
    // The picture covers columns 10 to 49 and rows 20 to 49. The wider area adds column 50 and row
    // 50, which the picture has no pixels for.
    graphene_rect_t own = GRAPHENE_RECT_INIT(10, 20, 40, 30), wider = GRAPHENE_RECT_INIT(10, 20, 41, 31);
    Drawn texture = draw(gsk_texture_node_new(image->texture(), &own), 1);
    Drawn cairo = draw(stillImageNode(*image, wider, true, 1), 1);
    for (int y = 20; y < 50; ++y)
        for (int x = 10; x < 50; ++x)
            ASSERT_EQ(cairo.at(x, y), texture.at(x, y)) << x << "," << y << ": the picture as it is";
    for (int y = 20; y < 50; ++y)
        EXPECT_EQ(cairo.at(50, y), cairo.at(49, y)) << "the last column again at row " << y;
    for (int x = 10; x < 50; ++x)
        EXPECT_EQ(cairo.at(x, 50), cairo.at(x, 49)) << "the last row again at column " << x;
    EXPECT_EQ(cairo.at(51, 51), 0u) << "nothing past the area";
}

TEST_F(StillImageNodeTest, TheCacheMakesANodeAgainOnlyWhenWhatItDrawsChanges) {
    auto image = gradient(40, 30), other = gradient(40, 30);
    graphene_rect_t area = GRAPHENE_RECT_INIT(10, 20, 40, 30), moved = GRAPHENE_RECT_INIT(11, 20, 40, 30);
    StillImageNodeCache cache;
    // Held here, a node the cache let go cannot lend its address to the next.
    std::vector<GskRenderNode*> held;
    auto node = [&](const std::shared_ptr<const TextureImage>& drawn, const graphene_rect_t& at,
                    bool withCairo) {
        // The cache keeps its own reference, so another is taken here and released at the end of
        // the test.
        held.push_back(gsk_render_node_ref(cache.node(drawn, at, withCairo, 1)));
        return held.back();
    };
    // What a placed node draws, wherever it is placed.
    auto picture = [](GskRenderNode* placed) {
        return gsk_render_node_get_node_type(placed) == GSK_TRANSFORM_NODE
                   ? gsk_transform_node_get_child(placed)
                   : placed;
    };
    GskRenderNode* first = node(image, area, true);
    EXPECT_EQ(node(image, area, true), first) << "the same node while nothing changes";
    GskRenderNode* elsewhere = node(image, moved, true);
    EXPECT_NE(elsewhere, first);
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(elsewhere, &bounds);
    EXPECT_TRUE(graphene_rect_equal(&bounds, &moved));
    EXPECT_EQ(picture(elsewhere), picture(first)) << "moved, the same picture";
    // Both pictures hold the same pixels, so this requires the cache to tell them apart by object,
    // not by content.
    EXPECT_NE(picture(node(other, moved, true)), picture(first)) << "another picture";
    EXPECT_EQ(gsk_render_node_get_node_type(picture(node(other, moved, false))), GSK_TEXTURE_NODE)
        << "a texture for the GL renderer";
    // Pixel 11,20 is the moved picture's first, with red and blue 0. Left at the old place, the
    // picture would show its second column there, with red 6 and blue 7.
    EXPECT_EQ(draw(gsk_render_node_ref(node(image, moved, true)), 1).at(11, 20),
              draw(gsk_texture_node_new(image->texture(), &moved), 1).at(11, 20))
        << "drawn where it was moved to";
    for (GskRenderNode* each : held)
        gsk_render_node_unref(each);
}

} // namespace
} // namespace morvex::test
