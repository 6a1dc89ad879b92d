#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace morvex {

class CanvasSubview;

// A canvas's children back to front, as a page of 100,000 stills has them:
// walked in order at every frame, and changed one child at a time (a
// capture's view put directly above its still, a live view taken away). Each
// child holds a key that grows with its place, so a child is found among the
// others by a binary search rather than a walk, and so is the nearest widget
// above it; the children stay in one array, walked as fast as before.
class SubviewOrder {
  public:
    // Grows from the back to the front; a child's key changes as others make room.
    using Key = std::uint64_t;
    using const_iterator = std::vector<CanvasSubview*>::const_iterator;
    using const_reverse_iterator = std::vector<CanvasSubview*>::const_reverse_iterator;

    const_iterator begin() const { return m_views.begin(); }
    const_iterator end() const { return m_views.end(); }
    const_reverse_iterator rbegin() const { return m_views.rbegin(); }
    const_reverse_iterator rend() const { return m_views.rend(); }
    std::size_t size() const { return m_views.size(); }
    const std::vector<CanvasSubview*>& views() const { return m_views; }

    bool contains(const CanvasSubview* view) const { return m_keys.contains(view); }
    // Adds the view on top; a widget is one that goes among GTK's children too.
    void pushBack(CanvasSubview* view, bool widget);
    // Adds the view directly below `sibling` (on top when it is no child), or
    // directly above `below` (on top likewise), moving it when it is a child.
    void insertBelow(CanvasSubview* view, bool widget, const CanvasSubview* sibling);
    void insertAbove(CanvasSubview* view, bool widget, const CanvasSubview* below);
    // Takes the view out; false when it was no child.
    bool erase(const CanvasSubview* view);
    // Takes many out in one walk of the children.
    void eraseMany(const std::vector<CanvasSubview*>& views);
    // The same children in the order given; the widget flags stay as they were.
    void assign(std::vector<CanvasSubview*> order);
    void clear();
    // The nearest widget above the view, if any: where GTK takes it in before.
    CanvasSubview* widgetAbove(const CanvasSubview* view) const;
    // How many keys were given anew since the order was made, as children
    // made room for one put between them.
    std::size_t keysMoved() const { return m_keysMoved; }

    // The child's key now; none when it is no child.
    std::optional<Key> keyOf(const CanvasSubview* view) const {
        auto found = m_keys.find(view);
        return found == m_keys.end() ? std::nullopt : std::optional<Key>(found->second.key);
    }
    // The widgets among the children, back to front by key.
    const std::map<Key, CanvasSubview*>& widgets() const { return m_widgets; }

  private:
    // Room between neighbours as keys are given anew; the keys start in the
    // middle of their range, so either end has room to move away.
    static constexpr Key kSpacing = Key{1} << 20;
    static constexpr Key kMiddle = Key{1} << 62;

    std::size_t indexOf(Key key) const;
    // Puts the view at `index` with a key between its neighbours'.
    void insertAt(std::size_t index, CanvasSubview* view, bool widget);
    // Moves the keys of the shorter side of `index` away from it by
    // kSpacing; a page's stills, put in one by one below the panel on top,
    // move only the panel. Every key is given anew when an end runs out of room.
    void makeRoomAt(std::size_t index);
    void setKey(std::size_t index, Key key);
    void renumber();

    std::vector<CanvasSubview*> m_views;
    // Parallel to m_views and strictly increasing.
    std::vector<Key> m_order;
    struct Place {
        Key key = 0;
        bool widget = false;
    };
    std::unordered_map<const CanvasSubview*, Place> m_keys;
    std::map<Key, CanvasSubview*> m_widgets;
    std::size_t m_keysMoved = 0;
};

} // namespace morvex
