/*
 * Keeps subviews in stacking order by giving each a numeric key with gaps between, so an insertion
 * usually needs no other key changed. Views and keys lie in two parallel vectors, keys strictly
 * ascending, while one map leads from a view to its key and another holds the widgets by key.
 * Every change has to keep all four in step. When a gap is used up, the keys on the shorter side
 * shift by one spacing, or all are numbered afresh if the range would run out.
 */
#include "canvas/SubviewOrder.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace morvex {

std::size_t SubviewOrder::indexOf(Key key) const {
    // Keys are unique and sorted, so for a key in use the lower bound is its exact position.
    return static_cast<std::size_t>(std::lower_bound(m_order.begin(), m_order.end(), key) - m_order.begin());
}

void SubviewOrder::pushBack(CanvasSubview* view, bool widget) {
    erase(view);
    insertAt(m_views.size(), view, widget);
}

void SubviewOrder::insertBelow(CanvasSubview* view, bool widget, const CanvasSubview* sibling) {
    // Tested before the erase, which would otherwise remove the sibling itself and send the view
    // to the end.
    if (view == sibling) return;
    erase(view);
    // Looked up after the erase, since removing a view from below the sibling moves the sibling
    // down by one.
    auto found = m_keys.find(sibling);
    insertAt(found == m_keys.end() ? m_views.size() : indexOf(found->second.key), view, widget);
}

void SubviewOrder::insertAbove(CanvasSubview* view, bool widget, const CanvasSubview* below) {
    if (view == below) return;
    erase(view);
    auto found = m_keys.find(below);
    insertAt(found == m_keys.end() ? m_views.size() : indexOf(found->second.key) + 1, view, widget);
}

void SubviewOrder::insertAt(std::size_t index, CanvasSubview* view, bool widget) {
    // Finds an unused key for the index, or none. Between 100 and 200 it gives 150; between 7 and
    // 8 nothing fits. The end checks compare before adding or subtracting, so a key cannot wrap
    // around.
    auto roomAt = [&]() -> std::optional<Key> {
        if (m_order.empty()) return kMiddle;
        if (index == m_order.size())
            return m_order.back() < ~Key{0} - kSpacing ? std::optional<Key>(m_order.back() + kSpacing)
                                                       : std::nullopt;
        Key upper = m_order[index];
        if (index == 0) return upper > kSpacing ? std::optional<Key>(upper - kSpacing) : std::nullopt;
        Key lower = m_order[index - 1];
        return upper - lower > 1 ? std::optional<Key>(lower + (upper - lower) / 2) : std::nullopt;
    };
    std::optional<Key> key = roomAt();
    if (!key) {
        makeRoomAt(index);
        // Succeeds now: shifting one side widened the gap by a full spacing, and renumbering puts
        // a spacing between all neighbours.
        key = roomAt();
    }
    m_views.insert(m_views.begin() + static_cast<std::ptrdiff_t>(index), view);
    m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(index), *key);
    m_keys[view] = {*key, widget};
    if (widget) m_widgets.emplace(*key, view);
}

void SubviewOrder::makeRoomAt(std::size_t index) {
    // With 10 views and index 7, the 3 views from there on move up, rather than the 7 before them
    // moving down.
    bool upward = m_order.size() - index <= index;
    if (upward ? m_order.back() >= ~Key{0} - 2 * kSpacing : m_order.front() <= 2 * kSpacing)
        return renumber();
    if (upward)
        for (std::size_t at = m_order.size(); at-- > index;)
            setKey(at, m_order[at] + kSpacing);
    else
        for (std::size_t at = 0; at < index; ++at)
            setKey(at, m_order[at] - kSpacing);
}

void SubviewOrder::setKey(std::size_t index, Key key) {
    ++m_keysMoved;
    Place& place = m_keys[m_views[index]];
    if (place.widget) {
        // Must use the old key, so this comes before place.key is overwritten.
        m_widgets.erase(place.key);
        m_widgets.emplace(key, m_views[index]);
    }
    place.key = key;
    m_order[index] = key;
}

bool SubviewOrder::erase(const CanvasSubview* view) {
    auto found = m_keys.find(view);
    if (found == m_keys.end()) return false;
    auto index = static_cast<std::ptrdiff_t>(indexOf(found->second.key));
    m_views.erase(m_views.begin() + index);
    m_order.erase(m_order.begin() + index);
    if (found->second.widget) m_widgets.erase(found->second.key);
    m_keys.erase(found);
    return true;
}

void SubviewOrder::eraseMany(const std::vector<CanvasSubview*>& views) {
    bool any = false;
    for (auto* view : views) {
        auto found = m_keys.find(view);
        if (found == m_keys.end()) continue;
        if (found->second.widget) m_widgets.erase(found->second.key);
        m_keys.erase(found);
        any = true;
    }
    if (!any) return;
    // One pass closes all the gaps together, where erasing view by view would shift the rest each
    // time. The remaining views keep their order and keys.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < m_views.size(); ++index) {
        if (!m_keys.contains(m_views[index])) continue;
        m_views[kept] = m_views[index];
        m_order[kept] = m_order[index];
        ++kept;
    }
    m_views.resize(kept);
    m_order.resize(kept);
}

void SubviewOrder::assign(std::vector<CanvasSubview*> order) {
    std::unordered_map<const CanvasSubview*, Place> places;
    places.reserve(order.size());
    for (auto* view : order) {
        auto known = m_keys.find(view);
        // A view already known keeps its widget mark, and a new one counts as no widget. The key 0
        // is a placeholder until renumber sets it.
        places[view] = {0, known != m_keys.end() && known->second.widget};
    }
    m_keys = std::move(places);
    m_views = std::move(order);
    renumber();
}

void SubviewOrder::clear() {
    m_views.clear();
    m_order.clear();
    m_keys.clear();
    m_widgets.clear();
}

CanvasSubview* SubviewOrder::widgetAbove(const CanvasSubview* view) const {
    auto found = m_keys.find(view);
    if (found == m_keys.end()) return nullptr;
    // The view need not be a widget itself: with widgets at keys 10 and 30, a view at 20 gets the
    // one at 30.
    auto above = m_widgets.upper_bound(found->second.key);
    return above == m_widgets.end() ? nullptr : above->second;
}

void SubviewOrder::renumber() {
    m_keysMoved += m_views.size();
    m_order.resize(m_views.size());
    m_widgets.clear();
    // Centres the keys so that there is room at both ends: of 5 views the third gets kMiddle and
    // the first lies two spacings below.
    Key first = kMiddle - (m_views.size() / 2) * kSpacing;
    for (std::size_t index = 0; index < m_views.size(); ++index) {
        Key key = first + index * kSpacing;
        m_order[index] = key;
        Place& place = m_keys[m_views[index]];
        place.key = key;
        if (place.widget) m_widgets.emplace(key, m_views[index]);
    }
}

} // namespace morvex
