/*
 * Builds a comment editor from a text view, a hint and two buttons, and places them by hand. Keys
 * and buttons meet in two exits, submit and onCancel, and an unset callback is skipped. Each
 * change to the text toggles the hint and reports a new preferred height. The widget asks for no
 * size itself, so the owner has to act on that height. It starts hidden, and present fills it
 * before it takes the focus.
 */
#include "preview/CommentComposerView.h"

#include "preview/GtkSupport.h"

#include <algorithm>
#include <gtkmm/eventcontrollerkey.h>

namespace morvex {
namespace {

constexpr std::string_view kCommentComposerStyles = R"css(
.morvex-comment-composer {
  background: rgba(31, 31, 31, 0.96);
  border-radius: 14px;
  border: 1.5px solid #0D99FF;
  box-shadow: 0 4px 16px rgba(0, 0, 0, 0.35);
}
.morvex-comment-composer textview, .morvex-comment-composer textview text,
.morvex-comment-composer scrolledwindow {
  background: transparent; color: white; caret-color: white; font-size: 13px;
}
.morvex-comment-composer .placeholder { color: #9E9E9E; font-size: 13px; }
.morvex-comment-composer button {
  min-width: 26px; min-height: 26px; padding: 0; border-radius: 13px; border: none;
  box-shadow: none; color: rgba(255, 255, 255, 0.9); background: #3D3D3D;
}
.morvex-comment-composer button.send { background: #0D99FF; color: white; }
)css";

constexpr double kComposerTextInset = 4;
constexpr double kComposerButtonSize = 26;

// Strips blanks from both ends and keeps those inside: " a b\n" has its first other character at 1
// and its last at 3, which gives "a b". Text of blanks alone gives an empty string.
std::string trimmedComment(const std::string& text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void setComposerAccessibleText(Gtk::Widget& widget, GtkAccessibleProperty property, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, text.c_str(), -1);
}

// Follows the text view's preedit signal; a null or empty preedit means no composition is under
// way.
void noteComposerPreedit(GtkTextView*, const char* preedit, gpointer composing) {
    *static_cast<bool*>(composing) = preedit && *preedit;
}

// Raises the size to the child's minimum, because GTK warns when a widget is allocated less than
// that.
void allocateComposerChild(Gtk::Widget& child, int x, int y, int width, int height) {
    int minimum = 0, natural = 0, baseline = -1;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    width = std::max(width, minimum);
    // Measured at the final width, since wrapped text grows taller as it gets narrower.
    child.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    child.size_allocate(Gtk::Allocation(x, y, width, std::max(height, minimum)), -1);
}

} // namespace

CommentComposerView::CommentComposerView() : Glib::ObjectBase("MorvexCommentComposer") {
    installStylesOnce(*this, kCommentComposerStyles);
    add_css_class("morvex-comment-composer");

    m_textView.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_textView.set_top_margin(static_cast<int>(kComposerTextInset));
    m_textView.set_bottom_margin(static_cast<int>(kComposerTextInset));
    m_textView.set_left_margin(2);
    m_textView.set_right_margin(2);
    // Leaves Tab free to move the focus on to the buttons.
    m_textView.set_accepts_tab(false);
    setComposerAccessibleText(
        m_textView, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
        "Press Return to post. Press Shift-Return for a new line. Press Escape to cancel.");
    m_textView.get_buffer()->signal_changed().connect([this] { textChanged(); });
    // The handler writes through this address, so the flag must live as long as the text view.
    g_signal_connect(m_textView.gobj(), "preedit-changed", G_CALLBACK(noteComposerPreedit),
                     &m_composingInput);
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the composer sees a key before the text view, which would otherwise
    // insert a new line on Return.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            if (keyval == GDK_KEY_Escape) {
                if (onCancel) onCancel();
                return true;
            }
            bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            if ((keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) && !shift && !m_composingInput) {
                submit();
                return true;
            }
            // Other keys, Shift-Return among them, go on to the text view.
            return false;
        },
        false);
    add_controller(keys);

    // Without horizontal scrolling the text has to wrap at the given width.
    m_scrollView.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scrollView.set_has_frame(false);
    m_scrollView.set_child(m_textView);

    m_placeholderLabel.add_css_class("placeholder");
    m_placeholderLabel.set_xalign(0);
    // Clicks on the hint reach the text view beneath it.
    m_placeholderLabel.set_can_target(false);
    m_placeholderLabel.set_text(m_placeholder);

    m_cancelButton.set_icon_name("window-close-symbolic");
    m_cancelButton.set_tooltip_text("Cancel");
    setComposerAccessibleText(m_cancelButton, GTK_ACCESSIBLE_PROPERTY_LABEL, "Cancel");
    // Keeps the keyboard in the text when the button is clicked.
    m_cancelButton.set_focus_on_click(false);
    m_cancelButton.signal_clicked().connect([this] {
        if (onCancel) onCancel();
    });
    m_sendButton.add_css_class("send");
    m_sendButton.set_icon_name("go-up-symbolic");
    m_sendButton.set_tooltip_text("Post comment (Return). Shift\u2013Return adds a new line.");
    setComposerAccessibleText(m_sendButton, GTK_ACCESSIBLE_PROPERTY_LABEL, "Send");
    m_sendButton.set_focus_on_click(false);
    m_sendButton.signal_clicked().connect([this] { submit(); });

    // Later children are drawn above earlier ones, so the hint must follow the scroll view.
    m_scrollView.set_parent(*this);
    m_placeholderLabel.set_parent(*this);
    m_cancelButton.set_parent(*this);
    m_sendButton.set_parent(*this);
    set_visible(false);
}

// Children attached with set_parent must be detached before the widget goes. The text view is
// missing from the list because it belongs to the scroll view.
CommentComposerView::~CommentComposerView() {
    for (Gtk::Widget* child : std::initializer_list<Gtk::Widget*>{&m_scrollView, &m_placeholderLabel,
                                                                  &m_cancelButton, &m_sendButton})
        child->unparent();
}

void CommentComposerView::present(const std::string& text, const std::string& placeholder) {
    m_placeholder = placeholder;
    m_placeholderLabel.set_text(placeholder);
    m_textView.get_buffer()->set_text(text);
    setComposerAccessibleText(m_textView, GTK_ACCESSIBLE_PROPERTY_LABEL, placeholder);
    // Made visible before the focus is grabbed, as a hidden widget cannot take it.
    set_visible(true);
    m_placeholderLabel.set_visible(text.empty());
    m_textView.grab_focus();
    // Reported even if the text did not change, since the buffer may then send no signal. Before
    // the first layout the width is 0, so 280 stands in for it.
    if (onPreferredHeightChange) onPreferredHeightChange(preferredHeight(std::max(280, get_width())));
}

// Only hides; the text stays until the next present replaces it.
void CommentComposerView::dismiss() {
    set_visible(false);
}

std::string CommentComposerView::text() const {
    return m_textView.get_buffer()->get_text(true);
}

// Shared by Return and the send button. The text is left in place after posting.
void CommentComposerView::submit() {
    std::string posted = trimmedComment(text());
    if (!posted.empty() && onSubmit) onSubmit(posted);
}

void CommentComposerView::textChanged() {
    m_placeholderLabel.set_visible(m_textView.get_buffer()->size() == 0);
    if (onPreferredHeightChange) onPreferredHeightChange(preferredHeight(std::max(280, get_width())));
}

// The 86 and 16 must match size_allocate_vfunc, or the text is measured at another width than it
// gets. At width 280 the text has 194: a natural height of 60 gives 76, and one of 20 gives 36,
// which is raised to 52.
double CommentComposerView::preferredHeight(double width) const {
    int textWidth = static_cast<int>(std::max(width - 86, 40.0));
    int minimum = 0, natural = 0, baseline = -1;
    m_textView.measure(Gtk::Orientation::VERTICAL, textWidth, minimum, natural, baseline, baseline);
    return std::clamp(static_cast<double>(natural) + 16, kMinimumHeight, kMaximumHeight);
}

void CommentComposerView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    // A zero minimum lets the owner allocate whatever size it chooses.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CommentComposerView::size_allocate_vfunc(int width, int height, int) {
    int button = static_cast<int>(kComposerButtonSize);
    // Both buttons hang from the bottom right corner, 10 above the edge, so they follow it as the
    // composer grows. At width 280 cancel starts at 216 and send at 246, while the text ends at
    // 206.
    int buttonsY = height - 36;
    allocateComposerChild(m_cancelButton, width - 64, buttonsY, button, button);
    allocateComposerChild(m_sendButton, width - 34, buttonsY, button, button);
    int textWidth = std::max(width - 86, 40);
    allocateComposerChild(m_scrollView, 12, 8, textWidth, std::max(height - 16, 36));
    // Offset from the scroll view by the text view's margins, 2 across and 4 down, so the hint
    // lies where the first line of text starts.
    allocateComposerChild(m_placeholderLabel, 14, 12, std::max(textWidth - 8, 1), 17);
}

} // namespace morvex
