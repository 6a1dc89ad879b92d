#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPaths.h"
#include "platform/AtomicFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <optional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Valid JSON numbers far beyond anything the canvas can draw: the largest
// double, about the ends of a 64-bit integer, the last double that is still a
// whole number's neighbour, and just above a float's range.
constexpr double kHugeValues[] = {1e308, -1e308, 9.2e18, -9.2e18, 9007199254740992.0, 1.2e38};

// One of an item's coordinates or sides, by name.
struct Field {
    const char* name;
    double CanvasNode::*member;
    bool coordinate;
};
constexpr Field kFields[] = {{"x", &CanvasNode::x, true},
                             {"y", &CanvasNode::y, true},
                             {"width", &CanvasNode::width, false},
                             {"height", &CanvasNode::height, false}};

// A web page and an HTML frame with `field` set to `value`, the frame's
// coordinate at the opposite end: the camera fits both.
fs::path writeHugeDocument(const fs::path& file, const Field& field, double value) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = fileStem(file);
    document.pages = {CanvasPage::initial()};
    document.items = {CanvasNode::make("Page", 80, 80, 640, 420, WebPageContent{"https://example.com/huge"}),
                      CanvasNode::make("Frame", 800, 80, 400, 300,
                                       HTMLArtboardContent{"<p>Huge</p>", false, "src/styles.css"})};
    document.items[0].*field.member = value;
    document.items[1].*field.member = field.coordinate ? -value : value;
    fs::create_directories(file.parent_path());
    auto bytes = encodeMorvexDocument(document, DocumentLayout::pretty);
    EXPECT_TRUE(bytes && writeFileAtomically(file, *bytes));
    return file;
}

bool liesWithinDrawableRange(const CanvasNode& item) {
    return std::abs(item.x) <= kLargestCoordinate && std::abs(item.y) <= kLargestCoordinate &&
           std::abs(item.width) <= kLargestItemSide && std::abs(item.height) <= kLargestItemSide;
}

bool withinReach(const graphene_rect_t& rect) {
    for (float value : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})
        if (!std::isfinite(value) || std::abs(value) > 2 * kLargestViewCoordinate) return false;
    return true;
}

// The first node of the tree whose bounds the renderer could not take:
// infinity, NaN or a coordinate past every pixel it can address.
const GskRenderNode* firstNodeOutOfReach(const GskRenderNode* node) {
    if (!node) return nullptr;
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(const_cast<GskRenderNode*>(node), &bounds);
    if (!withinReach(bounds)) return node;
    auto* writable = const_cast<GskRenderNode*>(node);
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        for (guint index = 0; index < gsk_container_node_get_n_children(writable); ++index)
            if (auto* found = firstNodeOutOfReach(gsk_container_node_get_child(writable, index)))
                return found;
        return nullptr;
    case GSK_TRANSFORM_NODE:
        return firstNodeOutOfReach(gsk_transform_node_get_child(writable));
    case GSK_CLIP_NODE:
        return firstNodeOutOfReach(gsk_clip_node_get_child(writable));
    case GSK_ROUNDED_CLIP_NODE:
        return firstNodeOutOfReach(gsk_rounded_clip_node_get_child(writable));
    case GSK_OPACITY_NODE:
        return firstNodeOutOfReach(gsk_opacity_node_get_child(writable));
    case GSK_DEBUG_NODE:
        return firstNodeOutOfReach(gsk_debug_node_get_child(writable));
    default:
        return nullptr;
    }
}

// What the canvas hands the renderer for its next frame, and where its
// children were placed: each within what the renderer can take.
void expectDrawableByTheRenderer(GtkWidget* canvas) {
    GdkPaintable* paintable = gtk_widget_paintable_new(canvas);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), gtk_widget_get_width(canvas),
                           gtk_widget_get_height(canvas));
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    EXPECT_EQ(firstNodeOutOfReach(node), nullptr) << "a node the renderer cannot take";
    if (node) gsk_render_node_unref(node);
    for (GtkWidget* child = gtk_widget_get_first_child(canvas); child;
         child = gtk_widget_get_next_sibling(child)) {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(child, canvas, &bounds)) continue;
        EXPECT_TRUE(withinReach(bounds))
            << G_OBJECT_TYPE_NAME(child) << " placed at " << bounds.origin.x << ", " << bounds.origin.y;
    }
}

// Such documents once ended the application in the renderer, a frame or two
// after they opened, with none of its own code on the stack (which renderer
// dies of which depends on the driver; some draw garbage instead): every one
// of them opens in the same running application, held to what the canvas
// can draw, and is drawn from nodes and placements the renderer can take.
TEST(HugeGeometryUiTest, DocumentsWithHugeFramesOpenOneAfterAnotherAndAreDrawn) {
    TempHome home;
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().primary();
    auto* canvas = GTK_WIDGET(tab->canvasView().gobj());
    ASSERT_TRUE(waitForPaint(canvas));

    int index = 0;
    for (double value : kHugeValues)
        for (const Field& field : kFields) {
            char trace[64];
            std::snprintf(trace, sizeof trace, "%s %g", field.name, value);
            SCOPED_TRACE(trace);
            fs::path file = writeHugeDocument(
                home.root() / "Designs" / ("Huge " + std::to_string(index++) + ".morvex"), field, value);
            std::optional<Result<void>> opened;
            tab->open(file, [&](Result<void> result) { opened = std::move(result); });
            ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
            ASSERT_TRUE(*opened) << opened->error().message;
            ASSERT_EQ(tab->model().items().size(), 2u);
            for (const CanvasNode& item : tab->model().items())
                EXPECT_TRUE(liesWithinDrawableRange(item)) << item.title;
            // Two frames: the one that places the canvas and the one after it.
            ASSERT_TRUE(waitForPaint(canvas));
            ASSERT_TRUE(waitForPaint(canvas));
            expectDrawableByTheRenderer(canvas);
        }
}

} // namespace
} // namespace morvex::test
