/*
 * Finds widgets in a live GTK tree by type and content, and saves a drawn widget as a PNG
 * artifact. The lookups by text and tooltip share one recursive walk and skip what is not
 * drawable, so folded or hidden widgets count as absent. The pointers found belong to the tree and
 * hold only while their widgets live.
 */
#pragma once

#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <string>
#include <vector>

namespace morvex::test {

// Every widget under `root` that is a W and passes `accept`, in tree order.
template <typename W>
void collectWidgets(Gtk::Widget& root, const std::function<bool(W&)>& accept, std::vector<W*>& found) {
    // The root is tested too, before its children, which gives the tree order. An empty `accept`
    // takes every W.
    if (auto* match = dynamic_cast<W*>(&root); match && (!accept || accept(*match))) found.push_back(match);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectWidgets<W>(*child, accept, found);
}

template <typename W>
std::vector<W*> widgetsUnder(Gtk::Widget& root, const std::function<bool(W&)>& accept = {}) {
    std::vector<W*> found;
    collectWidgets<W>(root, accept, found);
    return found;
}

// Compares whole labels: "Allow" does not match "Allow once". The text is compared without its
// markup.
inline bool showsText(Gtk::Widget& root, const std::string& text) {
    return !widgetsUnder<Gtk::Label>(root, [&](Gtk::Label& label) {
                return label.is_drawable() && label.get_text().raw() == text;
            }).empty();
}

inline Gtk::Button* buttonWithTooltip(Gtk::Widget& root, const std::string& tooltip) {
    auto found = widgetsUnder<Gtk::Button>(root, [&](Gtk::Button& button) {
        return button.is_drawable() && button.get_tooltip_text().raw() == tooltip;
    });
    return found.empty() ? nullptr : found.front();
}

// Writes what `widget` shows to the build folder's artifacts.
inline void saveScreenshot(Gtk::Widget& widget, const std::string& fileName) {
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(widget.gobj()))) << fileName;
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(widget.gobj()))) << fileName;
    auto* native = gtk_widget_get_native(widget.gobj());
    ASSERT_TRUE(native) << fileName;
    int width = widget.get_width();
    int height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // GTK returns no node when the snapshot recorded nothing, so a widget that drew nothing fails
    // here.
    ASSERT_TRUE(node) << fileName;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &bounds);
    gsk_render_node_unref(node);
    ASSERT_TRUE(texture) << fileName;
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    // The bytes belong to `png`, so they are copied into the vector before it is released.
    EXPECT_FALSE(saveArtifact(fileName, std::vector<std::uint8_t>(data, data + size)).empty()) << fileName;
    g_bytes_unref(png);
}

} // namespace morvex::test
