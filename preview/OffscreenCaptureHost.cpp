/*
 * Keeps a list of borrowed child widgets with the size wanted for each, and places them far off
 * during the layout pass. Adding or removing one edits the list, sets or clears its GTK parent and
 * queues an allocation, so a new size takes effect when GTK next calls the allocate function. The
 * widget asks for no room and hides overflow, so what the children draw is clipped away.
 */
#include "preview/OffscreenCaptureHost.h"

#include <algorithm>
#include <gtk/gtk.h>

namespace morvex {

namespace {

// Far enough below and right of the host that no window reaches it.
constexpr float kOutOfSightOffset = 32768;

} // namespace

OffscreenCaptureHost::OffscreenCaptureHost() : Glib::ObjectBase("MorvexOffscreenCaptureHost") {
    set_overflow(Gtk::Overflow::HIDDEN);
    set_can_target(false);
    set_focusable(false);
    set_can_focus(false);
}

// GTK expects children to be unparented before their parent is finalized. The list holds bare
// pointers, so a view has to be removed before it is destroyed.
OffscreenCaptureHost::~OffscreenCaptureHost() {
    for (auto& child : m_children)
        child.view->unparent();
}

void OffscreenCaptureHost::add(Gtk::Widget& view, int width, int height) {
    auto found = std::ranges::find(m_children, &view, &Child::view);
    if (found == m_children.end()) {
        view.set_parent(*this);
        m_children.push_back({&view, std::max(1, width), std::max(1, height)});
    } else {
        // Adding a view again only changes its size: it already has this parent, and GTK refuses
        // to set a parent twice.
        found->width = std::max(1, width);
        found->height = std::max(1, height);
    }
    queue_allocate();
}

void OffscreenCaptureHost::remove(Gtk::Widget& view) {
    auto found = std::ranges::find(m_children, &view, &Child::view);
    if (found == m_children.end()) return;
    m_children.erase(found);
    view.unparent();
    queue_allocate();
}

Gtk::SizeRequestMode OffscreenCaptureHost::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void OffscreenCaptureHost::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                         int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void OffscreenCaptureHost::size_allocate_vfunc(int, int, int) {
    for (const auto& child : m_children) {
        if (!child.view->get_visible()) continue;
        // GTK asks for a measure before every allocation.
        int minimum = 0, natural = 0, baseline = -1;
        gtk_widget_measure(child.view->gobj(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, &baseline,
                           &baseline);
        // The height is measured for the width the child is about to get; the answers are not
        // used, since the stored size decides.
        gtk_widget_measure(child.view->gobj(), GTK_ORIENTATION_VERTICAL, child.width, &minimum, &natural,
                           &baseline, &baseline);
        graphene_point_t offset = GRAPHENE_POINT_INIT(kOutOfSightOffset, kOutOfSightOffset);
        gtk_widget_allocate(child.view->gobj(), child.width, child.height, -1,
                            gsk_transform_translate(nullptr, &offset));
    }
}

} // namespace morvex
