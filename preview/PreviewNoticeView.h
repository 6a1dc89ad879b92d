#pragma once

#include "store/PreviewHealth.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace morvex {

// The card of a notice over a preview: its symbol, title and message (with
// the details below), a spinner while the preview is being recovered, the
// recovery button and a help button. Over the last good image it is a
// compact band; otherwise it fills the content.
class PreviewNoticeView : public Gtk::Box {
  public:
    PreviewNoticeView();
    ~PreviewNoticeView() override;

    void show(const PreviewNotice& notice, bool hasSnapshot);
    const PreviewNotice& notice() const { return m_notice; }
    bool hasSnapshot() const { return m_hasSnapshot; }

    std::function<void()> retry;
    std::function<void()> help;

  private:
    PreviewNotice m_notice;
    bool m_hasSnapshot = false;
    Gtk::Box m_text;
    Gtk::Image m_symbol;
    Gtk::Label m_title;
    Gtk::Label m_message;
    Gtk::Spinner m_spinner;
    Gtk::Box m_buttons;
    Gtk::Button m_action;
    Gtk::Button m_help;
};

} // namespace morvex
