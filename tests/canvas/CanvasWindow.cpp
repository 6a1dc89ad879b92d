/*
 * Shows a canvas view alone in a window, waits for it through the main loop and renders it off
 * screen to PNG bytes. Rendering uses the canvas's present size and the window's renderer, so
 * waitUntilShown() comes first.
 */
#include "tests/canvas/CanvasWindow.h"

#include "tests/support/ui/MainLoopWait.h"

#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

namespace morvex::test {

CanvasWindow::CanvasWindow(int width, int height)
    : m_window(std::make_unique<Gtk::Window>()), m_canvas(std::make_unique<CanvasView>(m_model, m_queue)) {
    m_window->set_title("Morvex canvas test");
    m_window->set_decorated(false);
    m_window->set_default_size(width, height);
    m_window->set_child(*m_canvas);
    m_window->present();
}

CanvasWindow::~CanvasWindow() {
    // The canvas leaves its parent before it is deleted, and goes before the model and queue it
    // was built on.
    m_window->unset_child();
    m_canvas.reset();
    m_window->destroy();
}

bool CanvasWindow::waitUntilShown() {
    int width = 0, height = 0;
    // The default size is the one asked for in the constructor, so other sizes on the way there
    // don't count.
    m_window->get_default_size(width, height);
    return runMainLoopUntil([&] {
        return m_window->get_mapped() && m_canvas->get_mapped() && m_canvas->get_width() == width &&
               m_canvas->get_height() == height;
    });
}

bool CanvasWindow::waitForFrame() {
    return waitForPaint(GTK_WIDGET(m_canvas->gobj()));
}

std::vector<std::uint8_t> CanvasWindow::renderPng() {
    auto paintable = Gtk::WidgetPaintable::create(*m_canvas);
    int width = m_canvas->get_width(), height = m_canvas->get_height();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // The call above freed the snapshot; it gives null when nothing was drawn.
    if (!node) return {};
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(m_window->gobj()));
    graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    // Copied, because `data` belongs to `png`.
    std::vector<std::uint8_t> bytes(data, data + size);
    g_bytes_unref(png);
    return bytes;
}

} // namespace morvex::test
