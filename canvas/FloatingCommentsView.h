#pragma once

#include "canvas/CommentsAgentHintView.h"

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

namespace morvex {

// The column at the top right of the canvas that holds the agent hint card,
// or, once the card is closed, the small button that brings it back. Only
// those take clicks: every other point of the column belongs to the canvas.
class FloatingCommentsView : public Gtk::Widget {
  public:
    static constexpr int kReopenButtonSize = 28;
    static constexpr int kNarrowestCard = 240;

    FloatingCommentsView();
    ~FloatingCommentsView() override;
    FloatingCommentsView(const FloatingCommentsView&) = delete;
    FloatingCommentsView& operator=(const FloatingCommentsView&) = delete;

    // Copies the resolve-comments request for an agent outside the application.
    std::function<bool()> onCopyResolvePrompt;
    // Opens a draft of the request in the agent panel.
    std::function<bool()> onDraftCommentResolution;
    // The card was folded away or brought back.
    std::function<void()> onCollapsedChange;

    bool collapsed() const { return m_collapsed; }
    CommentsAgentHintView& header() { return m_header; }
    Gtk::Button& reopenButton() { return m_reopenButton; }
    // Whether a point in this view's coordinates is on the part that takes
    // clicks: the reopen button while collapsed, else one of the card's buttons.
    bool isOverControl(double x, double y) const;
    // How much of a column `width` wide the card or the reopen button takes
    // from its top: below that, the column has nothing to show.
    int occupiedHeight(int width) const;

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

  private:
    void setCollapsed(bool collapsed);

    CommentsAgentHintView m_header;
    Gtk::Button m_reopenButton;
    bool m_collapsed = false;
};

} // namespace morvex
