#pragma once

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/widget.h>
#include <string>

namespace morvex {

// The inline editor in which a new comment is written or one is edited.
// Return posts (Shift-Return adds a line), Escape or the cancel button
// cancels; the composer never hides itself, its owner does.
class CommentComposerView : public Gtk::Widget {
  public:
    static constexpr double kMinimumHeight = 52;
    static constexpr double kMaximumHeight = 180;

    CommentComposerView();
    ~CommentComposerView() override;

    // Shows the composer with `text` and the hint, and gives its text the keyboard.
    void present(const std::string& text, const std::string& placeholder);
    void dismiss();
    // The height the text needs at this width, within 52…180 points.
    double preferredHeight(double width) const;
    std::string text() const;
    // Posts the text, trimmed, unless it is blank.
    void submit();

    std::function<void(const std::string&)> onSubmit;
    std::function<void()> onCancel;
    std::function<void(double)> onPreferredHeightChange;

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void textChanged();

    Gtk::ScrolledWindow m_scrollView;
    Gtk::TextView m_textView;
    Gtk::Label m_placeholderLabel;
    Gtk::Button m_cancelButton;
    Gtk::Button m_sendButton;
    std::string m_placeholder = "Add a comment";
    // An input method is composing: Return completes it rather than posting.
    bool m_composingInput = false;
};

} // namespace morvex
