#pragma once

#include "document/CanvasGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvex {

// A child of the canvas view as the display-free canvas code sees it: a
// rectangle in the canvas view's coordinates (origin bottom-left, y up) and
// whether it is shown. The widget side turns both into an allocation.
class CanvasSubview {
  public:
    virtual ~CanvasSubview() = default;

    const CanvasRect& frame() const { return m_frame; }
    void setFrame(const CanvasRect& frame) {
        if (frame == m_frame) return;
        m_frame = frame;
        frameDidChange();
    }
    // For a move the canvas places straight after, as at every camera step:
    // the view asks for no layout of its own, which would lay the whole
    // window out again.
    void setFramePlacedByCanvas(const CanvasRect& frame) {
        if (frame == m_frame) return;
        m_frame = frame;
        framePlacedByCanvas();
    }
    // The view's place in the page's drawing order, as the ranking `pass`
    // gave it: kept on the view, since a large page ranks many thousands
    // and a table of them cost a pass an allocation each. A view that
    // ranking left out holds an older pass, and so no place.
    void setStackingRank(std::uint64_t pass, std::size_t rank) {
        m_stackingPass = pass;
        m_stackingRank = rank;
    }
    std::optional<std::size_t> stackingRank(std::uint64_t pass) const {
        if (pass == 0 || m_stackingPass != pass) return std::nullopt;
        return m_stackingRank;
    }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) {
        if (hidden == m_hidden) return;
        m_hidden = hidden;
        hiddenDidChange();
    }

  protected:
    CanvasSubview() = default;
    virtual void frameDidChange() {}
    virtual void framePlacedByCanvas() { frameDidChange(); }
    virtual void hiddenDidChange() {}

  private:
    CanvasRect m_frame;
    bool m_hidden = false;
    std::uint64_t m_stackingPass = 0;
    std::size_t m_stackingRank = 0;
};

} // namespace morvex
