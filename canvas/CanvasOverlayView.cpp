/*
 * Hosts the floating comments over a column of the canvas and shrinks its own frame to the part
 * they occupy. The full column assigned from outside is remembered, and both a new frame and a
 * collapse or expansion of the comments recompute the shown part from it. The comments' two
 * actions are answered through the parent canvas and report false without one.
 */
#include "canvas/CanvasOverlayView.h"

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "store/AgentPrompts.h"

#include <algorithm>
#include <gdkmm/clipboard.h>

namespace morvex {

CanvasOverlayView::CanvasOverlayView() : Glib::ObjectBase("MorvexCanvasOverlayView") {
    set_focusable(false);
    m_floatingComments.set_parent(*this);
    m_floatingComments.onCopyResolvePrompt = [this] { return copyResolvePrompt(); };
    m_floatingComments.onDraftCommentResolution = [this] { return draftCommentResolution(); };
    m_floatingComments.onCollapsedChange = [this] { occupyShownPart(); };
}

CanvasOverlayView::~CanvasOverlayView() {
    // A child attached with set_parent must be detached by hand before its parent is finalized.
    m_floatingComments.unparent();
}

bool CanvasOverlayView::copyResolvePrompt() {
    auto* canvas = dynamic_cast<CanvasView*>(get_parent());
    if (!canvas) return false;
    get_clipboard()->set_text(AgentPrompts::resolveCommentsInstructions() +
                              " Target file: " + canvas->core().model().documentID().toString() + ".");
    return true;
}

bool CanvasOverlayView::draftCommentResolution() {
    auto* canvas = dynamic_cast<CanvasView*>(get_parent());
    if (!canvas || !canvas->hooks.onDraftCommentResolution) return false;
    // A copy: staging the draft may change the hooks.
    auto draft = canvas->hooks.onDraftCommentResolution;
    return draft();
}

bool CanvasOverlayView::isOverControl(double x, double y) const {
    // The point is in the parent's coordinates, so the allocation's origin is subtracted below; a
    // hidden overlay covers nothing.
    if (!get_visible()) return false;
    auto placed = get_allocation();
    return m_floatingComments.isOverControl(x - placed.get_x(), y - placed.get_y());
}

void CanvasOverlayView::frameDidChange() {
    // Ignores changes made by occupyShownPart itself; otherwise the shrunken frame would replace
    // the remembered column and the comments could not grow back.
    if (m_occupying) return;
    m_column = frame();
    occupyShownPart();
}

void CanvasOverlayView::occupyShownPart() {
    // Capped at the column's height. A column at y 0, 600 high, with 200 occupied gives a frame at
    // y 400, so the top edge stays at 600.
    double height = std::min<double>(m_floatingComments.occupiedHeight(static_cast<int>(m_column.width)),
                                     m_column.height);
    // Canvas coordinates grow upward: the column's top is its y plus its height.
    CanvasRect shown{m_column.x, m_column.y + m_column.height - height, m_column.width, height};
    m_occupying = true;
    setFrame(shown);
    m_occupying = false;
    // Only a change of the shown part needs a new allocation; asking for one
    // every time the canvas restates the column would lay it out forever.
    if (shown == m_shown) return;
    m_shown = shown;
    if (auto* parent = get_parent()) parent->queue_allocate();
}

void CanvasOverlayView::hiddenDidChange() {
    set_visible(!isHidden());
}

void CanvasOverlayView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    // Asks for no space of its own, since the size comes from the assigned frame; −1 means no
    // baseline.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CanvasOverlayView::size_allocate_vfunc(int width, int height, int) {
    m_floatingComments.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

bool CanvasOverlayView::contains_vfunc(double, double) const {
    // Keeps the overlay itself from being picked. GTK still tries its children first, so the
    // comments receive presses while empty areas let them through to what lies beneath.
    return false;
}

} // namespace morvex
