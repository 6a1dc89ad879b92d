#pragma once

#include "store/PreviewHealth.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/widget.h>

namespace morvex {

// The card of a notice over a preview: a header with the symbol (a spinner
// while work is under way) and the title, the first line of what went wrong
// when the notice has details, the explanation, and the recovery
// and "Details…" buttons. Over the last good picture it is a compact band
// that names that picture; otherwise it fills the content. Too small a card
// keeps only its header.
class PreviewNoticeView : public Gtk::Widget {
  public:
    // Below either size only the header fits.
    static constexpr int kRoomyWidth = 200;
    static constexpr int kRoomyHeight = 90;
    static constexpr const char* kSnapshotHeader = "Last successful preview";

    PreviewNoticeView();
    ~PreviewNoticeView() override;

    void show(const PreviewNotice& notice, bool hasSnapshot);
    const PreviewNotice& notice() const { return m_notice; }
    bool hasSnapshot() const { return m_hasSnapshot; }
    // Whether the explanation and the buttons fit the size last allocated.
    bool showsExplanation() const { return m_roomy; }
    // The first line of the details, hidden when there are none.
    const Gtk::Label& headline() const { return m_headline; }

    std::function<void()> retry;
    std::function<void()> help;

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    PreviewNotice m_notice;
    bool m_hasSnapshot = false;
    bool m_roomy = true;
    Gtk::Box m_stack;
    Gtk::Box m_header;
    Gtk::Spinner m_spinner;
    Gtk::Image m_symbol;
    Gtk::Label m_title;
    Gtk::Label m_headline;
    Gtk::Label m_message;
    Gtk::Box m_buttons;
    Gtk::Button m_action;
    Gtk::Button m_details;
};

} // namespace morvex
