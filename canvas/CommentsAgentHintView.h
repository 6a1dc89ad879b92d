#pragma once

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace morvex {

// The card that offers to hand the open comments of a page to a coding
// agent: "Copy prompt" for an agent outside the application, "Resolve with
// Agent" for an editable draft in the agent panel, and a close button. Each
// action shows its outcome on its button for a moment.
class CommentsAgentHintView : public Gtk::Widget {
  public:
    static constexpr unsigned kFeedbackMilliseconds = 1800;
    static constexpr int kButtonHeight = 28;

    CommentsAgentHintView();
    ~CommentsAgentHintView() override;
    CommentsAgentHintView(const CommentsAgentHintView&) = delete;
    CommentsAgentHintView& operator=(const CommentsAgentHintView&) = delete;

    // Each answers whether it did its work; unset counts as a failure.
    std::function<bool()> onCopyPrompt;
    std::function<bool()> onDraftPrompt;
    std::function<void()> onClose;

    // The presses of the copy and send buttons.
    void copyPrompt();
    void draftPrompt();

    // The card's height for a width: the body's fitting height plus the
    // title, the buttons and the margins.
    int heightForWidth(int width) const;
    // Whether a point in the card's own coordinates is on one of its buttons.
    bool isOverAgentAction(double x, double y) const;

    Gtk::Button& copyButton() { return m_copyButton; }
    Gtk::Button& sendButton() { return m_sendButton; }
    Gtk::Button& closeButton() { return m_closeButton; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    enum class Feedback { idle, busy, success, failure };
    static void showFeedback(Gtk::Button& button, Feedback feedback, const char* idleTitle,
                             const char* successTitle, bool labelFollows);
    int bodyHeight(int width) const;

    Gtk::Label m_title{"Resolve comments"};
    Gtk::Label m_body{"Draft a request for the open comments."};
    Gtk::Button m_copyButton{"Copy prompt"};
    Gtk::Button m_sendButton{"Resolve with Agent"};
    Gtk::Button m_closeButton;
    sigc::connection m_resetCopy;
    sigc::connection m_resetSend;
};

} // namespace morvex
