/*
 * Shows a comment as a card of four labels set at fixed offsets. The owner calls apply to fill the
 * labels, then fittedSize to learn how large the card should be, and allocates it that size. The
 * order matters because fittedSize measures the text the labels hold at that moment. Long names
 * are cut with an ellipsis, and long bodies are limited in both lines and height.
 */
#include "preview/CommentPeekView.h"

#include "canvas/CommentPlacement.h"
#include "canvas/CommentStyle.h"
#include "preview/GtkSupport.h"

#include <algorithm>

namespace morvex {
namespace {

constexpr std::string_view kCommentPeekStyles = R"css(
.morvex-comment-peek {
  background: rgba(31, 31, 31, 0.96);
  border-radius: 12px;
  box-shadow: 0 4px 14px rgba(0, 0, 0, 0.35);
}
.morvex-comment-peek .avatar {
  background: #FF2D55; border-radius: 10px;
  color: white; font-size: 11px; font-weight: bold;
}
.morvex-comment-peek .name { color: white; font-size: 12px; font-weight: 600; }
.morvex-comment-peek .time { color: #9E9E9E; font-size: 11px; }
.morvex-comment-peek .body { color: rgba(255, 255, 255, 0.92); font-size: 12px; }
)css";

constexpr double kPeekBodyWidth = 204;
constexpr double kPeekBodyMaximumHeight = 120;

// The height depends on the width, as the label wraps.
int peekLabelHeight(const Gtk::Label& label, int width) {
    int minimum = 0, natural = 0, baseline = -1;
    label.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    return natural;
}

int peekLabelWidth(const Gtk::Label& label) {
    int minimum = 0, natural = 0, baseline = -1;
    label.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    return natural;
}

} // namespace

CommentPeekView::CommentPeekView() : Glib::ObjectBase("MorvexCommentPeek") {
    installStylesOnce(*this, kCommentPeekStyles);
    add_css_class("morvex-comment-peek");
    set_can_target(false);
    m_avatarLabel.add_css_class("avatar");
    m_nameLabel.add_css_class("name");
    m_nameLabel.set_xalign(0);
    m_nameLabel.set_ellipsize(Pango::EllipsizeMode::END);
    m_timeLabel.add_css_class("time");
    m_bodyLabel.add_css_class("body");
    m_bodyLabel.set_xalign(0);
    m_bodyLabel.set_yalign(0);
    m_bodyLabel.set_wrap(true);
    m_bodyLabel.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // GTK applies the line limit only to a label that both wraps and ellipsizes.
    m_bodyLabel.set_lines(4);
    m_bodyLabel.set_ellipsize(Pango::EllipsizeMode::END);
    for (Gtk::Label* label : {&m_avatarLabel, &m_nameLabel, &m_timeLabel, &m_bodyLabel})
        label->set_parent(*this);
}

CommentPeekView::~CommentPeekView() {
    // Labels attached with set_parent are not released by the card itself, so they are detached
    // before the members are destroyed.
    for (Gtk::Label* label : {&m_avatarLabel, &m_nameLabel, &m_timeLabel, &m_bodyLabel})
        label->unparent();
}

// The author comes from CommentStyle, not from the comment.
void CommentPeekView::apply(const CanvasComment& comment) {
    std::string author = CommentStyle::author();
    // A ustring counts characters rather than bytes, so the initial of "élan" is a whole "É".
    Glib::ustring name(author);
    m_avatarLabel.set_text(name.empty() ? Glib::ustring("Y") : name.substr(0, 1).uppercase());
    m_nameLabel.set_text(author);
    m_timeLabel.set_text(CommentStyle::relativeTime(comment.createdAt, Date::now()));
    m_bodyLabel.set_text(comment.text);
    // The time label's width depends on its text, so the labels are laid out again even if the
    // card keeps its size.
    queue_allocate();
}

CanvasSize CommentPeekView::fittedSize() const {
    double body = std::min<double>(peekLabelHeight(m_bodyLabel, static_cast<int>(kPeekBodyWidth)),
                                   kPeekBodyMaximumHeight);
    // The 44 is the body's top offset of 28 plus 16 below it. A body 60 high gives 104; one 10
    // high gives 54, raised to 64.
    return {CommentPlacement::kPeekWidth, std::max(64.0, body + 44)};
}

void CommentPeekView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    // Asks for nothing, so the size is the owner's to set.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CommentPeekView::size_allocate_vfunc(int width, int height, int) {
    m_avatarLabel.size_allocate(Gtk::Allocation(12, 12, 20, 20), -1);
    m_nameLabel.size_allocate(Gtk::Allocation(40, 10, 140, 16), -1);
    // The time starts at 186 and gets no more than the card has left, 74 on a card 260 wide.
    int timeWidth = std::min(peekLabelWidth(m_timeLabel), std::max(0, width - 186));
    m_timeLabel.size_allocate(Gtk::Allocation(186, 11, std::max(1, timeWidth), 15), -1);
    int bodyWidth = std::max(1, width - 52);
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires: a height of 30 would give -2.
    int bodyHeight = std::clamp(peekLabelHeight(m_bodyLabel, bodyWidth), 1, std::max(1, height - 32));
    m_bodyLabel.size_allocate(Gtk::Allocation(40, 28, bodyWidth, std::min(bodyHeight, 120)), -1);
}

} // namespace morvex
