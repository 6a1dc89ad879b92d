/*
 * Holds one pointer per cursor id and a list of outlines, and paints both through cairo into the
 * host's snapshot. Updates store only a start, a target and a start time; where a pointer stands
 * is worked out from the clock whenever it is drawn or asked for. While a glide runs, a tick
 * callback on the host keeps asking for redraws, and it removes itself once every glide is over.
 * Outlines are painted first, so the arrows and name tags lie over them.
 */
#include "canvas/RemoteCursorOverlay.h"

#include <algorithm>
#include <cairomm/context.h>
#include <cmath>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>
#include <numbers>
#include <pangomm/layout.h>
#include <set>

namespace morvex {

namespace {

struct PresenceRgb {
    double red, green, blue;
};

PresenceRgb presenceRgb(CollaboratorColor color) {
    switch (color) {
    case CollaboratorColor::purple:
        return {0.69, 0.32, 0.87};
    case CollaboratorColor::teal:
        return {0.19, 0.69, 0.78};
    case CollaboratorColor::orange:
        return {1.0, 0.58, 0.0};
    case CollaboratorColor::pink:
        return {1.0, 0.18, 0.33};
    case CollaboratorColor::blue:
        return {0.0, 0.48, 1.0};
    case CollaboratorColor::green:
        return {0.16, 0.80, 0.25};
    case CollaboratorColor::yellow:
        return {1.0, 0.80, 0.0};
    }
    // Reached by a value that no case names, which is then drawn in the same purple as the first
    // case.
    return {0.69, 0.32, 0.87};
}

void setPresenceColor(const Cairo::RefPtr<Cairo::Context>& cairo, CollaboratorColor color, double alpha = 1) {
    auto [red, green, blue] = presenceRgb(color);
    cairo->set_source_rgba(red, green, blue, alpha);
}

void presenceRoundedRect(const Cairo::RefPtr<Cairo::Context>& cairo, double x, double y, double width,
                         double height, double radius) {
    // Limits the radius to half the shorter side, so that opposite corners cannot overlap: a box 4
    // wide and 10 high asked for radius 5 gets 2.
    radius = std::min({radius, width / 2, height / 2});
    constexpr double quarter = std::numbers::pi / 2;
    // Drops the current point; otherwise cairo would draw a line to the first arc from wherever
    // the last text or shape ended.
    cairo->begin_new_sub_path();
    cairo->arc(x + width - radius, y + radius, radius, -quarter, 0);
    cairo->arc(x + width - radius, y + height - radius, radius, 0, quarter);
    cairo->arc(x + radius, y + height - radius, radius, quarter, 2 * quarter);
    cairo->arc(x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
    cairo->close_path();
}

// Small medium-weight text, as the tags and captions use.
Glib::RefPtr<Pango::Layout> presenceCaptionLayout(Gtk::Widget& host, const std::string& text) {
    auto layout = host.create_pango_layout(text);
    Pango::FontDescription font;
    // An absolute size is in device units, so the text is 11 pixels high whatever the font
    // resolution setting.
    font.set_absolute_size(11 * PANGO_SCALE);
    font.set_weight(Pango::Weight::MEDIUM);
    layout->set_font_description(font);
    return layout;
}

} // namespace

RemoteCursorOverlay::RemoteCursorOverlay(Gtk::Widget& host) : m_host(host) {}

RemoteCursorOverlay::~RemoteCursorOverlay() {
    // The callback captures this overlay, and the host lives longer, so a running one has to be
    // removed here.
    if (m_tick) m_host.remove_tick_callback(m_tick);
}

void RemoteCursorOverlay::setCursors(const std::vector<RemoteCursor>& cursors, bool animated,
                                     bool reduceMotion) {
    auto now = Clock::now();
    std::set<std::string> kept;
    for (const auto& cursor : cursors)
        kept.insert(cursor.id);
    // A cursor that leaves and later returns counts as new, so it appears in place without gliding
    // from its old position.
    std::erase_if(m_pointers, [&](const auto& entry) { return !kept.contains(entry.first); });
    for (const auto& cursor : cursors) {
        auto color = collaboratorColor(cursor.colorID.value_or(cursor.id));
        auto [found, isNew] = m_pointers.try_emplace(cursor.id);
        auto& pointer = found->second;
        configure(pointer, cursor.name, color);
        if (isNew) {
            pointer.from = pointer.to = cursor.point;
            continue;
        }
        // Read before the target changes, so an interrupted glide goes on from where the pointer
        // is seen: shown at x 40 on its way to 100 and then sent to 200, it glides from 40 to 200.
        CanvasPoint current = positionOf(pointer, now);
        if (pointerGlides(current, cursor.point, animated, reduceMotion)) {
            pointer.from = current;
            pointer.glideStart = now;
        } else {
            pointer.from = cursor.point;
            pointer.glideStart.reset();
        }
        pointer.to = cursor.point;
    }
    keepDrawingWhileGliding();
    // Needed without a glide too, since jumps, new names and removed pointers also change the
    // picture.
    m_host.queue_draw();
}

void RemoteCursorOverlay::setOutlines(const std::vector<RemoteOutline>& outlines) {
    if (outlines == m_outlines) return;
    m_outlines = outlines;
    m_host.queue_draw();
}

std::map<std::string, CanvasPoint> RemoteCursorOverlay::pointerPositions() const {
    std::map<std::string, CanvasPoint> positions;
    auto now = Clock::now();
    for (const auto& [id, pointer] : m_pointers)
        positions[id] = positionOf(pointer, now);
    return positions;
}

std::optional<double> RemoteCursorOverlay::pointerWidth(const std::string& id) const {
    auto found = m_pointers.find(id);
    if (found == m_pointers.end()) return std::nullopt;
    return found->second.width;
}

CanvasPoint RemoteCursorOverlay::positionOf(const Pointer& pointer, Clock::time_point now) const {
    // A glide's start time stays set after the glide is over, until a jump clears it or a new
    // glide replaces it, so the elapsed time passed on can exceed kPointerGlideSeconds.
    if (!pointer.glideStart) return pointer.to;
    double elapsed = std::chrono::duration<double>(now - *pointer.glideStart).count();
    return pointerGlidePosition(pointer.from, pointer.to, elapsed);
}

void RemoteCursorOverlay::configure(Pointer& pointer, const std::string& name, CollaboratorColor color) {
    // A pointer that only moves keeps its tag as it was laid out.
    if (pointer.label && pointer.name == name && pointer.color == color) return;
    pointer.name = name;
    pointer.color = color;
    pointer.label = presenceCaptionLayout(m_host, pointerLabel(name));
    int width = 0, height = 0;
    pointer.label->get_pixel_size(width, height);
    // The tag is drawn from this stored width, so it has to be measured anew whenever the label
    // is.
    pointer.width = pointerViewWidth(width);
}

bool RemoteCursorOverlay::anyGliding(Clock::time_point now) const {
    for (const auto& [id, pointer] : m_pointers)
        if (pointer.glideStart &&
            std::chrono::duration<double>(now - *pointer.glideStart).count() < kPointerGlideSeconds)
            return true;
    return false;
}

void RemoteCursorOverlay::keepDrawingWhileGliding() {
    // One callback serves all pointers: if it is already running, it notices a newly started glide
    // by itself.
    if (m_tick || !anyGliding(Clock::now())) return;
    m_tick = m_host.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Asks for the redraw before testing for the end, so the last frame shows the pointer at
        // its target.
        m_host.queue_draw();
        if (anyGliding(Clock::now())) return true;
        // Returning false makes GTK drop the callback; the id is cleared so that the destructor
        // does not remove it again and the next glide can add a new one.
        m_tick = 0;
        return false;
    });
}

void RemoteCursorOverlay::snapshot(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double height) {
    if (isEmpty()) return;
    double width = m_host.get_width();
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(width), static_cast<float>(height));
    // The context owns the reference the snapshot hands out.
    auto cairo = Cairo::make_refptr_for_instance<Cairo::Context>(
        new Cairo::Context(gtk_snapshot_append_cairo(snapshot->gobj(), &bounds), true));
    for (const auto& outline : m_outlines) {
        // With a height of 600, a rect at y 100 that is 50 high has its top edge at 450.
        const auto& rect = outline.rect;
        // The host's y grows downward.
        double top = height - (rect.y + rect.height);
        auto color = collaboratorColor(outline.colorID);
        presenceRoundedRect(cairo, rect.x, top, rect.width, rect.height, 3);
        if (outline.isEditing) {
            setPresenceColor(cairo, color, 0.08);
            // Keeps the path, which the stroke below still needs.
            cairo->fill_preserve();
        }
        setPresenceColor(cairo, color);
        cairo->set_line_width(outline.isEditing ? 2 : 1);
        cairo->stroke();
        auto caption = presenceCaptionLayout(m_host, outlineCaption(outline));
        int captionWidth = 0, captionHeight = 0;
        caption->get_pixel_size(captionWidth, captionHeight);
        // Right-aligned, so the item's own title at the left of its strip stays readable.
        cairo->move_to(std::max(rect.x + 3, rect.x + rect.width - 3 - captionWidth), top - 3 - captionHeight);
        caption->show_in_cairo_context(cairo);
    }
    auto now = Clock::now();
    // The map is ordered by id, so where pointers overlap the stacking is the same in each frame.
    for (const auto& [id, pointer] : m_pointers) {
        CanvasPoint at = positionOf(pointer, now);
        // The pointer view's own coordinates grow upward from its bottom-left
        // corner, which lies one view height below the pointer.
        double left = at.x;
        double bottom = height - at.y + kPointerViewHeight;
        auto local = [&](double x, double y) { return std::pair{left + x, bottom - y}; };
        auto [tipX, tipY] = local(0, 39);
        cairo->move_to(tipX, tipY);
        // The arrow's other three corners; closing the path leads back to the tip.
        for (auto [x, y] : {std::pair{3.0, 22.0}, {8.0, 28.0}, {16.0, 29.0}}) {
            auto [px, py] = local(x, y);
            cairo->line_to(px, py);
        }
        cairo->close_path();
        setPresenceColor(cairo, pointer.color);
        cairo->fill_preserve();
        cairo->set_source_rgb(1, 1, 1);
        cairo->set_line_width(1);
        cairo->stroke();
        auto [tagX, tagTop] = local(11, 27);
        // The tag begins 11 to the right of the arrow's left edge, so 11 comes off the width: a
        // pointer 100 wide has a tag of 89 that ends at the pointer's right edge.
        presenceRoundedRect(cairo, tagX, tagTop, pointer.width - 11, 20, 5);
        setPresenceColor(cairo, pointer.color);
        cairo->fill();
        int labelWidth = 0, labelHeight = 0;
        pointer.label->get_pixel_size(labelWidth, labelHeight);
        auto [labelX, labelBottom] = local(17, 10);
        // Cairo can only shrink a clip, so without this save and the restore below, later pointers
        // would be cut to this tag. The clip itself keeps a long name inside the tag.
        cairo->save();
        cairo->rectangle(tagX, tagTop, pointer.width - 11, 20);
        cairo->clip();
        // A layout is placed by its top-left corner, so its height is taken off to make the text
        // end 3 above the tag's lower edge.
        cairo->move_to(labelX, labelBottom - labelHeight);
        cairo->set_source_rgb(1, 1, 1);
        pointer.label->show_in_cairo_context(cairo);
        cairo->restore();
    }
}

} // namespace morvex
