#pragma once

#include <functional>
#include <gtkmm/widget.h>

namespace morvex {

// The widget a transcript list item holds. It lends its place to one row's
// content at a time (a turn's view, or one of the lines under the turns)
// without owning it, or holds a turn's place at a given height until the
// turn's view is built. It says when it was laid out, since only then is
// its place on screen known.
class AgentTranscriptRowSlot : public Gtk::Widget {
  public:
    explicit AgentTranscriptRowSlot(std::function<void()> laidOut);
    ~AgentTranscriptRowSlot() override;

    // Shows `content`, taking it from the slot that showed it before.
    void show(Gtk::Widget& content);
    // Shows nothing but keeps `height` pixels.
    void showPlaceholder(int height);
    void clear();

    Gtk::Widget* content() const { return m_content; }
    bool showsPlaceholder() const { return !m_content && m_placeholderHeight > 0; }

    // Takes `content` out of whichever slot shows it.
    static void release(Gtk::Widget& content);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    std::function<void()> m_laidOut;
    Gtk::Widget* m_content = nullptr;
    int m_placeholderHeight = 0;
};

} // namespace morvex
