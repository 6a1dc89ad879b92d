#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

namespace morvex {

// The card shown while the pointer rests on a comment pin: the author, how
// long ago, and the comment's text. It never takes the pointer.
class CommentPeekView : public Gtk::Widget {
  public:
    CommentPeekView();
    ~CommentPeekView() override;

    void apply(const CanvasComment& comment);
    // The card's size for its text: 260 wide, at least 64 high.
    CanvasSize fittedSize() const;
    const Gtk::Label& bodyLabel() const { return m_bodyLabel; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    Gtk::Label m_avatarLabel;
    Gtk::Label m_nameLabel;
    Gtk::Label m_timeLabel;
    Gtk::Label m_bodyLabel;
};

} // namespace morvex
