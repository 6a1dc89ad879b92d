/*
 * Builds a card of two labels and three buttons, lays them out by hand and reports presses through
 * the callbacks the owner sets. A press on copy or send runs its callback, shows the outcome
 * through showFeedback and starts a timer that restores the idle look. Each of these buttons has
 * its own timer connection, so their outcomes do not disturb each other. Measuring and allocation
 * both take the text's height from bodyHeight, which keeps the buttons inside the height the card
 * asked for.
 */
#include "canvas/CommentsAgentHintView.h"

#include "platform/SymbolIcons.h"
#include "preview/GtkSupport.h"

#include <algorithm>
#include <glibmm/main.h>

namespace morvex {
namespace {

// The comment panel colour (white 0.12 at 0.96), its muted text (white
// 0.62) and the comment accent.
constexpr std::string_view kHintStyleSheet = R"(
.comments-hint-card { background-color: rgba(31, 31, 31, 0.96); border-radius: 12px; }
.comments-hint-title { font-size: 12px; font-weight: 600; color: white; }
.comments-hint-body { font-size: 11px; color: rgb(158, 158, 158); }
.comments-hint-card button { font-size: 11px; font-weight: 500; color: rgba(255, 255, 255, 0.8);
  min-height: 0; padding: 0 6px; }
.comments-hint-card button.comments-hint-close { background: none; border: none; box-shadow: none; }
.comments-hint-card button.comments-feedback-busy { color: rgb(158, 158, 158); }
.comments-hint-card button.comments-feedback-success { color: rgb(13, 153, 255); }
.comments-hint-card button.comments-feedback-failure { color: rgb(224, 27, 36); }
.comments-reopen { background-color: rgba(31, 31, 31, 0.96); border-radius: 14px; border: none;
  color: rgba(255, 255, 255, 0.8); min-width: 0; min-height: 0; padding: 0; }
)";

constexpr int kHintInset = 14;
constexpr int kHintCloseSize = 28;
constexpr int kHintCopyWidth = 96;
// Comes to 38: the top inset, the title's height of 18 and a gap of 6.
constexpr int kHintBodyTop = 14 + 18 + 6;
constexpr int kHintBodyMaxHeight = 100;

void setHintAccessibleLabel(Gtk::Widget& widget, const char* label) {
    // The closing -1 ends this variadic call's list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

void placeHintChild(Gtk::Widget& child, int x, int y, int width, int height) {
    // A narrow card yields negative sizes, which GTK does not accept, so they become 0.
    child.size_allocate(Gtk::Allocation(x, y, std::max(width, 0), std::max(height, 0)), -1);
}

} // namespace

CommentsAgentHintView::CommentsAgentHintView() : Glib::ObjectBase("MorvexCommentsAgentHintView") {
    installStylesOnce(*this, kHintStyleSheet);
    add_css_class("comments-hint-card");
    set_overflow(Gtk::Overflow::HIDDEN);
    m_title.add_css_class("comments-hint-title");
    m_title.set_xalign(0);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_body.add_css_class("comments-hint-body");
    m_body.set_xalign(0);
    m_body.set_yalign(0);
    m_body.set_wrap(true);
    m_body.set_lines(2);
    m_body.set_ellipsize(Pango::EllipsizeMode::END);
    m_sendButton.set_tooltip_text("Open an editable draft in the Agent tab.");
    m_closeButton.add_css_class("comments-hint-close");
    // Without a matching icon the button stays blank, but keeps its tooltip and accessible label.
    if (auto icon = symbolIconName("xmark")) m_closeButton.set_icon_name(*icon);
    m_closeButton.set_tooltip_text("Close resolve comments");
    setHintAccessibleLabel(m_closeButton, "Close resolve comments");
    // Children of a plain Gtk::Widget are parented by hand, so the destructor has to unparent
    // them. The order here is also their order in the widget tree.
    for (Gtk::Widget* child :
         std::initializer_list<Gtk::Widget*>{&m_title, &m_body, &m_copyButton, &m_sendButton, &m_closeButton})
        child->set_parent(*this);
    m_copyButton.signal_clicked().connect([this] { copyPrompt(); });
    m_sendButton.signal_clicked().connect([this] { draftPrompt(); });
    m_closeButton.signal_clicked().connect([this] {
        if (onClose) onClose();
    });
}

CommentsAgentHintView::~CommentsAgentHintView() {
    m_resetCopy.disconnect();
    m_resetSend.disconnect();
    // GTK expects a widget to have no children left when it is finalized. Each unparent brings the
    // next child to the front, so the loop empties the card.
    while (auto* child = get_first_child())
        child->unparent();
}

void CommentsAgentHintView::showFeedback(Gtk::Button& button, Feedback feedback, const char* idleTitle,
                                         const char* successTitle, bool labelFollows) {
    // All three styles go first, as a button may come from any earlier state and the idle look is
    // simply the absence of them.
    for (const char* style :
         {"comments-feedback-busy", "comments-feedback-success", "comments-feedback-failure"})
        button.remove_css_class(style);
    const char* title = idleTitle;
    switch (feedback) {
    case Feedback::idle:
        break;
    case Feedback::busy:
        title = "Copying…";
        button.add_css_class("comments-feedback-busy");
        break;
    case Feedback::success:
        title = successTitle;
        button.add_css_class("comments-feedback-success");
        break;
    case Feedback::failure:
        title = "Try again";
        button.add_css_class("comments-feedback-failure");
        break;
    }
    button.set_label(title);
    // Only a caller that passes labelFollows has the accessible label set along with the visible
    // title.
    if (labelFollows) setHintAccessibleLabel(button, title);
    // The button is pressable again as soon as an outcome shows, without waiting for the reset.
    button.set_sensitive(feedback != Feedback::busy);
}

void CommentsAgentHintView::copyPrompt() {
    // A reset left from an earlier press would cut the new outcome short: after presses at 0 and
    // 1000 ms, the first timer would fire at 1800, only 800 ms into the second outcome.
    m_resetCopy.disconnect();
    showFeedback(m_copyButton, Feedback::busy, "Copy prompt", "Copied", true);
    // The callback is tested first because calling an empty std::function throws. While it runs
    // the button is insensitive, so a main loop run inside it cannot start a second copy.
    bool copied = onCopyPrompt && onCopyPrompt();
    showFeedback(m_copyButton, copied ? Feedback::success : Feedback::failure, "Copy prompt", "Copied", true);
    // The connection dies with the card, so a reset never reaches a card that is gone.
    m_resetCopy = Glib::signal_timeout().connect(
        [this] {
            showFeedback(m_copyButton, Feedback::idle, "Copy prompt", "Copied", true);
            // Returning false ends the timer after one run.
            return false;
        },
        kFeedbackMilliseconds);
}

void CommentsAgentHintView::draftPrompt() {
    m_resetSend.disconnect();
    // There is no busy state here; the button goes straight from its current look to the outcome.
    bool drafted = onDraftPrompt && onDraftPrompt();
    showFeedback(m_sendButton, drafted ? Feedback::success : Feedback::failure, "Resolve with Agent",
                 "Draft opened", false);
    m_resetSend = Glib::signal_timeout().connect(
        [this] {
            showFeedback(m_sendButton, Feedback::idle, "Resolve with Agent", "Draft opened", false);
            return false;
        },
        kFeedbackMilliseconds);
}

int CommentsAgentHintView::bodyHeight(int width) const {
    int minimum = 0, natural = 0, ignored = 0;
    // The text wraps within the width less both insets, so 300 measures at 272. The floor of 1
    // matters at a width of 27, where the difference of -1 would tell GTK that the width is
    // unlimited.
    m_body.measure(Gtk::Orientation::VERTICAL, std::max(width - 2 * kHintInset, 1), minimum, natural, ignored,
                   ignored);
    return std::min(natural, kHintBodyMaxHeight);
}

int CommentsAgentHintView::heightForWidth(int width) const {
    // Title, gap, body, gap, buttons, bottom margin.
    return bodyHeight(width) + kHintBodyTop + 10 + kButtonHeight + kHintInset;
}

bool CommentsAgentHintView::isOverAgentAction(double x, double y) const {
    for (const Gtk::Widget* button : {&m_closeButton, &m_copyButton, &m_sendButton}) {
        // Allocations are relative to the card, the buttons' parent, so they compare directly with
        // the point. Right and bottom edges are outside.
        auto placed = button->get_allocation();
        if (x >= placed.get_x() && x < placed.get_x() + placed.get_width() && y >= placed.get_y() &&
            y < placed.get_y() + placed.get_height())
            return true;
    }
    return false;
}

void CommentsAgentHintView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                          int& natural, int& minimumBaseline, int& naturalBaseline) const {
    // Minimum and natural are equal, so the card asks for no width of its own and for exactly one
    // height at a given width. An unspecified size of -1 counts as width 0.
    minimum = natural =
        orientation == Gtk::Orientation::HORIZONTAL ? 0 : heightForWidth(std::max(forSize, 0));
    // -1 reports that the card has no baseline.
    minimumBaseline = naturalBaseline = -1;
}

void CommentsAgentHintView::size_allocate_vfunc(int width, int, int) {
    const int closeX = width - kHintInset - kHintCloseSize;
    // At y 9 the 28-high button has its middle at 23, level with the title's middle at 14 + 9.
    placeHintChild(m_closeButton, closeX, 9, kHintCloseSize, kHintCloseSize);
    placeHintChild(m_title, kHintInset, kHintInset, closeX - kHintInset, 18);
    const int body = bodyHeight(width);
    placeHintChild(m_body, kHintInset, kHintBodyTop, width - 2 * kHintInset, body);
    const int buttonsY = kHintBodyTop + body + 10;
    placeHintChild(m_copyButton, kHintInset, buttonsY, kHintCopyWidth, kButtonHeight);
    const int sendX = kHintInset + kHintCopyWidth + 8;
    // Send takes the width that is left: in a card of 300 it starts at 118 and is 168 wide.
    placeHintChild(m_sendButton, sendX, buttonsY, width - sendX - kHintInset, kButtonHeight);
}

} // namespace morvex
