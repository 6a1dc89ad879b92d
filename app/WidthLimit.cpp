/*
 * Caps one child's width in both GTK layout passes, measuring and allocating against the same
 * limit so that the height asked for fits the width given.
 */
#include "app/WidthLimit.h"

#include <algorithm>

namespace morvex {

WidthLimit::WidthLimit(int limit) : m_limit(limit) {
    set_hexpand(true);
    set_vexpand(true);
}

WidthLimit::~WidthLimit() {
    while (auto* child = get_first_child())
        child->unparent();
}

void WidthLimit::setChild(Gtk::Widget& child) {
    while (auto* old = get_first_child())
        old->unparent();
    child.set_parent(*this);
}

Gtk::SizeRequestMode WidthLimit::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidthLimit::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    auto* child = get_first_child();
    if (!child) return;
    // With a limit of 600 and 800 offered, the child's height is asked at 600, the width it will
    // be allocated; -1, meaning no width given, passes through.
    if (orientation == Gtk::Orientation::VERTICAL && forSize > m_limit) forSize = m_limit;
    child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // A natural width of 900 becomes 600 under that limit, but never falls below the child's
    // minimum.
    if (orientation == Gtk::Orientation::HORIZONTAL) natural = std::max(minimum, std::min(natural, m_limit));
}

void WidthLimit::size_allocate_vfunc(int width, int height, int baseline) {
    if (auto* child = get_first_child())
        child->size_allocate(Gtk::Allocation(0, 0, std::max(0, std::min(width, m_limit)), height), baseline);
}

} // namespace morvex
