/*
 * Scrolls a long list with a small pool of slot widgets. Cached kinds, gaps and heights per kind
 * give each row's top, from which the list finds the rows near the screen and its own full height.
 * A model change, a scroll or an allocation leads to bindShownRows, which picks the rows, has
 * place() hand them slots and measures kinds not yet seen at this width. Allocation then puts the
 * slots at their tops less the scroll offset. The cached tops must match the model before anything
 * is bound, so rowsChanged has to follow each change of the model.
 */
#include "sidebar/LibraryRowList.h"

#include "sidebar/LibraryRowViews.h"

#include <algorithm>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <span>

namespace morvex {

namespace {

// Bound rows past the edges of the screen, so that a short scroll shows rows
// that have their widgets already.
constexpr int kOverscan = 48;
// A row's height before a row of its kind was measured.
constexpr int kUnmeasuredHeight = 28;

// The value indexes arrays of kKinds entries, so a new kind needs kKinds raised with it.
std::size_t kindIndex(LibraryRow::Kind kind) {
    return static_cast<std::size_t>(kind);
}

// Styled and announced as the list view it stands for.
void initListClass(void* klass, void*) {
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_css_name(widgetClass, "listview");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_LIST);
}

} // namespace

LibraryRowList::LibraryRowList(Glib::RefPtr<Gio::ListStore<LibraryRowItem>> rows,
                               const LibraryRowViews& views)
    : Glib::ObjectBase("MorvexLibraryRowList"), Glib::ExtraClassInit(initListClass), m_rows(std::move(rows)),
      m_views(views) {
    m_kindHeights.fill(kUnmeasuredHeight);
    // No real width is -1, so each kind is measured the first time a slot shows it.
    m_kindMeasuredAt.fill(-1);
    set_overflow(Gtk::Overflow::HIDDEN);
    property_vadjustment().signal_changed().connect([this] { watchAdjustment(); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // Keys held with Control, Alt or Shift are left for other handlers.
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                          Gdk::ModifierType::SHIFT_MASK)) != Gdk::ModifierType{})
                return false;
            return moveFocus(keyval);
        },
        false);
    add_controller(keys);
}

// The slots were parented by hand, so they must be unparented by hand before m_slots destroys
// them. The scroll handler captures this and is cut off first.
LibraryRowList::~LibraryRowList() {
    m_scrolling.disconnect();
    m_shown.clear();
    for (auto& slot : m_slots)
        slot->unparent();
}

void LibraryRowList::watchAdjustment() {
    // Without this the list would go on following the adjustment it was given before.
    m_scrolling.disconnect();
    m_vadjustment = get_vadjustment();
    if (m_vadjustment) m_scrolling = m_vadjustment->signal_value_changed().connect([this] { scrolled(); });
    queue_allocate();
}

void LibraryRowList::scrolled() {
    // Allocating and changing rows set the adjustment and place the rows themselves.
    if (m_settingScroll) return;
    // Binding at once, not at the next allocation, lets moveFocus find a slot for a row it has
    // just scrolled to.
    bindShownRows();
    queue_allocate();
}

// The model must hold the new rows already, while m_kinds and m_gaps still describe the old ones,
// of which `removed` must exist from `first` on.
void LibraryRowList::rowsChanged(std::size_t first, std::size_t removed, std::size_t added, bool toTop) {
    std::vector<LibraryRow::Kind> kinds;
    std::vector<int> gaps;
    kinds.reserve(added);
    gaps.reserve(added);
    for (std::size_t index = first; index < first + added; ++index) {
        const auto& row = m_rows->get_item(index)->row();
        kinds.push_back(row.kind);
        gaps.push_back(LibraryRowViews::gapAbove(row));
    }
    auto replace = [&](auto& values, auto& with) {
        auto at = values.begin() + static_cast<std::ptrdiff_t>(first);
        at = values.erase(at, at + static_cast<std::ptrdiff_t>(removed));
        values.insert(at, with.begin(), with.end());
    };
    replace(m_kinds, kinds);
    replace(m_gaps, gaps);
    // The tops must fit the new rows before bindShownRows looks rows up by position.
    layOutRows();

    // Slots after the change follow their rows; those within it show what
    // is in their places now, or go when nothing is.
    std::vector<Shown> kept;
    kept.reserve(m_shown.size());
    // With first 4, removed 3 and added 1, the slot of row 8 moves to 6, row 4 keeps its slot, and
    // those of 5 and 6 go idle. The indices stay ascending, as place() and slotFor() need.
    for (auto shown : m_shown) {
        if (shown.index >= first + removed)
            shown.index = shown.index - removed + added;
        else if (shown.index >= first + added) {
            shown.slot->clear();
            m_idle[kindIndex(shown.slot->kind())].push_back(shown.slot);
            continue;
        }
        shown.slot->setIndex(shown.index);
        kept.push_back(shown);
    }
    m_shown = std::move(kept);
    if (toTop && m_vadjustment) {
        // Keeps scrolled() out, since the rows are bound below anyway.
        m_settingScroll = true;
        m_vadjustment->set_value(0);
        m_settingScroll = false;
    }
    bindShownRows();
    queue_resize();
}

// A row's top lies above its gap, so the gap counts as part of the row. Two rows of 28 and a
// header of 28 with a gap of 14 give tops 0, 28, 56 and 98, the last being the list's height.
void LibraryRowList::layOutRows() {
    m_tops.resize(m_kinds.size() + 1);
    int top = 0;
    for (std::size_t index = 0; index < m_kinds.size(); ++index) {
        m_tops[index] = top;
        top += m_kindHeights[kindIndex(m_kinds[index])] + m_gaps[index];
    }
    m_tops.back() = top;
}

int LibraryRowList::rowHeight(std::size_t index) const {
    return m_tops[index + 1] - m_tops[index];
}

// Finds the last row starting at or above y: with tops 0, 28 and 56, both 28 and 30 give row 1. A
// y above the list gives row 0 and one below it the last row. An empty list gives 0 too, which is
// no row, so callers check for that first.
std::size_t LibraryRowList::rowAt(int y) const {
    auto rowTops = std::span(m_tops).first(m_kinds.size());
    auto after = std::ranges::upper_bound(rowTops, y);
    return after == rowTops.begin() ? 0 : static_cast<std::size_t>(after - rowTops.begin() - 1);
}

// The adjustment can still hold a position from when the list was longer: at 300 in a list now 500
// tall on a 400 tall screen, this gives 100.
double LibraryRowList::scrollValue() const {
    double value = m_vadjustment ? m_vadjustment->get_value() : 0;
    return std::clamp(value, 0.0, std::max(0.0, static_cast<double>(m_tops.back() - m_height)));
}

void LibraryRowList::bindShownRows() {
    // A newly measured kind of row moves the rows after it: a second pass
    // binds the rows that then come into view.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::size_t> wanted;
        // Before the first allocation the height is 0 and no row counts as on screen.
        if (m_height > 0 && !m_kinds.empty()) {
            int value = static_cast<int>(scrollValue());
            std::size_t first = rowAt(value - kOverscan);
            std::size_t last = rowAt(value + m_height + kOverscan);
            for (std::size_t index = first; index <= last; ++index)
                wanted.push_back(index);
        }
        // The row with the focus keeps its widget, wherever it is scrolled.
        if (auto* focused = dynamic_cast<LibraryRowSlot*>(get_focus_child());
            focused && focused->row() && focused->index() < m_kinds.size() &&
            !std::ranges::binary_search(wanted, focused->index()))
            wanted.insert(std::ranges::upper_bound(wanted, focused->index()), focused->index());
        place(wanted);
        if (!measureKinds()) return;
        layOutRows();
        queue_resize();
    }
}

// Walks the wanted rows and the shown slots side by side, both ascending by index, and keeps a
// slot whose index and kind still fit.
void LibraryRowList::place(const std::vector<std::size_t>& wanted) {
    std::vector<Shown> next;
    next.reserve(wanted.size());
    auto shown = m_shown.begin();
    auto letGo = [this](LibraryRowSlot* slot) {
        slot->clear();
        m_idle[kindIndex(slot->kind())].push_back(slot);
    };
    // A slot keeps its row where it can: the list of rows changed in place
    // shows the new row in the slot that held the old one.
    for (auto index : wanted) {
        while (shown != m_shown.end() && shown->index < index)
            letGo((shown++)->slot);
        LibraryRowSlot* slot = nullptr;
        if (shown != m_shown.end() && shown->index == index) {
            if (shown->slot->kind() == m_kinds[index])
                slot = shown->slot;
            else
                letGo(shown->slot);
            ++shown;
        }
        // A missing slot stays null until the loop below, when the slots no longer wanted are idle
        // and can be taken again.
        next.push_back({index, slot});
    }
    for (; shown != m_shown.end(); ++shown)
        letGo(shown->slot);

    Gtk::Widget* previous = nullptr;
    for (auto& [index, slot] : next) {
        // Shown slots end up as the first children in row order, with the hidden idle ones behind
        // them.
        if (!slot) slot = &slotOfKind(m_kinds[index]);
        slot->show(index, m_rows->get_item(index)->row(), m_views);
        // Children in the rows' order, for the focus chain and assistive
        // technologies.
        if (slot->get_prev_sibling() != previous) {
            if (previous)
                slot->insert_after(*this, *previous);
            else
                slot->insert_at_start(*this);
        }
        previous = slot;
    }
    m_shown = std::move(next);
}

// Reuses an idle slot before making one, so the pool of a kind grows only to the most rows of it
// bound together. m_slots owns them all until the list goes, which keeps the plain pointers in
// m_idle and m_shown valid.
LibraryRowSlot& LibraryRowList::slotOfKind(LibraryRow::Kind kind) {
    auto& idle = m_idle[kindIndex(kind)];
    if (!idle.empty()) {
        auto* slot = idle.back();
        idle.pop_back();
        return *slot;
    }
    auto& slot = *m_slots.emplace_back(std::make_unique<LibraryRowSlot>(kind, m_views.make(kind)));
    slot.set_parent(*this);
    return slot;
}

bool LibraryRowList::measureKinds() {
    if (m_width <= 0) return false;
    bool changed = false;
    for (const auto& [index, slot] : m_shown) {
        auto kind = kindIndex(slot->kind());
        if (m_kindMeasuredAt[kind] == m_width) continue;
        m_kindMeasuredAt[kind] = m_width;
        int minimum = 0, natural = 0, baseline = -1;
        slot->measure(Gtk::Orientation::VERTICAL, m_width, minimum, natural, baseline, baseline);
        // The measured height includes the gap, which bind() sets as the header's top margin. It
        // is taken off because layOutRows adds it per row: a header measuring 46 with a gap of 14
        // counts as 32.
        int height = std::max(natural - m_gaps[index], 1);
        if (height != m_kindHeights[kind]) {
            m_kindHeights[kind] = height;
            changed = true;
        }
    }
    return changed;
}

Gtk::SizeRequestMode LibraryRowList::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void LibraryRowList::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = m_tops.back();
        return;
    }
    // The width comes from the bound slots alone; with none bound the list asks for 0.
    minimum = natural = 0;
    for (const auto& shown : m_shown) {
        int rowMinimum = 0, rowNatural = 0, baseline = -1;
        shown.slot->measure(orientation, -1, rowMinimum, rowNatural, baseline, baseline);
        minimum = std::max(minimum, rowMinimum);
        natural = std::max(natural, rowNatural);
    }
}

void LibraryRowList::size_allocate_vfunc(int width, int height, int) {
    // configure() can change the scroll value, and scrolled() would then bind rows and queue
    // another allocation in the middle of this one.
    m_settingScroll = true;
    m_width = width;
    m_height = height;
    // Bound first at the new width, so that the height given to the adjustment below rests on
    // measured rows.
    bindShownRows();
    if (auto horizontal = get_hadjustment())
        horizontal->configure(0, 0, width, width * 0.1, width * 0.9, width);
    if (m_vadjustment) {
        int step = m_kindHeights[kindIndex(LibraryRow::Kind::component)];
        // Never shorter than the screen, or the scrolled window takes the
        // rows' end for a scroll past it and draws its overshoot.
        m_vadjustment->configure(scrollValue(), 0, std::max(m_tops.back(), height), step, height * 0.9,
                                 height);
    }
    // The list may have grown shorter than where it was scrolled to.
    bindShownRows();
    int offset = static_cast<int>(scrollValue());
    // The slot gets the row's full height with its gap, moved up by the scroll offset: a top of
    // 300 at offset 250 lands at 50.
    for (const auto& [index, slot] : m_shown)
        slot->size_allocate(Gtk::Allocation(0, m_tops[index] - offset, width, rowHeight(index)), -1);
    m_settingScroll = false;
}

void LibraryRowList::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The rows bound past the edges are not drawn.
    int offset = static_cast<int>(scrollValue());
    // This also leaves out a focused row that keeps its slot while scrolled far away.
    for (const auto& [index, slot] : m_shown)
        if (m_tops[index + 1] > offset && m_tops[index] < offset + m_height) snapshot_child(*slot, snapshot);
}

LibraryRowSlot* LibraryRowList::slotFor(std::size_t index) const {
    auto found = std::ranges::lower_bound(m_shown, index, {}, &Shown::index);
    return found != m_shown.end() && found->index == index ? found->slot : nullptr;
}

// A row in full view moves nothing. On a 400 tall screen at 0, a row from 420 to 448 scrolls the
// list to 48, just enough to show its end.
void LibraryRowList::scrollToRow(std::size_t index) {
    if (!m_vadjustment || index >= m_kinds.size()) return;
    double value = scrollValue();
    if (m_tops[index] < value)
        m_vadjustment->set_value(m_tops[index]);
    else if (m_tops[index + 1] > value + m_height)
        m_vadjustment->set_value(m_tops[index + 1] - m_height);
}

// Returning false passes the key on; true uses it up, even when the focus could not move.
bool LibraryRowList::moveFocus(guint keyval) {
    auto* focused = dynamic_cast<LibraryRowSlot*>(get_focus_child());
    if (!focused || !focused->row() || m_kinds.empty()) return false;
    std::size_t from = focused->index();
    std::size_t last = m_kinds.size() - 1;
    std::size_t target = from;
    // The way to go on when the target takes no focus. Home searches downwards from the first row
    // and End upwards from the last, back towards the focused row.
    int step = 1;
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        step = -1;
        target = from == 0 ? 0 : from - 1;
        break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        target = std::min(from + 1, last);
        break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        step = -1;
        // rowAt holds the target within the list, so a page past either end stops at the first or
        // last row.
        target = rowAt(m_tops[from] - m_height);
        break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        target = rowAt(m_tops[from] + m_height);
        break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        target = 0;
        break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        step = -1;
        target = last;
        break;
    default:
        return false;
    }
    // Rows with nothing to focus (the missing-story heading) are passed over.
    for (; target != from && target <= last; target += static_cast<std::size_t>(step)) {
        scrollToRow(target);
        auto* slot = slotFor(target);
        if (slot && slot->child_focus(Gtk::DirectionType::TAB_FORWARD)) return true;
        if (target == 0 && step < 0) break;
    }
    // The edge of the list keeps the focus where it is.
    return true;
}

} // namespace morvex
