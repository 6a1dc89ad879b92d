#include "preview/PreviewNoticeView.h"

#include "preview/CanvasTitleIcon.h"
#include "preview/GtkSupport.h"
#include "preview/PreviewNotices.h"

namespace morvex {
namespace {

// Always dark, whatever the desktop's appearance: the card sits over previews
// of any colour.
constexpr const char* kStyles = R"(
.morvex-notice { background-color: rgb(30, 30, 32); color: rgba(255, 255, 255, 0.9); }
.morvex-notice.band { background-color: rgba(30, 30, 32, 0.96); }
.morvex-notice .title { font-size: 13pt; font-weight: 500; }
.morvex-notice .headline { font-family: monospace; font-size: 10pt; color: rgba(255, 255, 255, 0.85); }
.morvex-notice .message { font-size: 11pt; color: rgba(255, 255, 255, 0.6); }
.morvex-notice .symbol { color: rgba(255, 255, 255, 0.6); }
)";

constexpr int kExplanationLinesOverSnapshot = 3;
constexpr int kHeadlineLines = 2;

} // namespace

PreviewNoticeView::PreviewNoticeView()
    : Glib::ObjectBase("MorvexPreviewNoticeView"), m_stack(Gtk::Orientation::VERTICAL),
      m_header(Gtk::Orientation::HORIZONTAL, 7), m_buttons(Gtk::Orientation::HORIZONTAL, 6) {
    installStylesOnce(*this, kStyles);
    add_css_class("morvex-notice");
    set_overflow(Gtk::Overflow::HIDDEN);
    m_stack.set_hexpand(true);
    m_stack.set_vexpand(true);
    m_symbol.add_css_class("symbol");
    m_title.add_css_class("title");
    m_title.set_xalign(0);
    m_headline.add_css_class("headline");
    m_headline.set_wrap(true);
    m_headline.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_headline.set_lines(kHeadlineLines);
    m_headline.set_ellipsize(Pango::EllipsizeMode::END);
    m_headline.set_xalign(0);
    m_message.add_css_class("message");
    m_message.set_wrap(true);
    m_message.set_xalign(0);
    m_details.set_label("Details…");
    m_action.signal_clicked().connect([this] {
        if (retry) retry();
    });
    m_details.signal_clicked().connect([this] {
        if (help) help();
    });
    m_header.set_valign(Gtk::Align::CENTER);
    m_header.append(m_spinner);
    m_header.append(m_symbol);
    m_header.append(m_title);
    m_buttons.append(m_action);
    m_buttons.append(m_details);
    m_stack.append(m_header);
    m_stack.append(m_headline);
    m_stack.append(m_message);
    m_stack.append(m_buttons);
    m_stack.set_parent(*this);
}

PreviewNoticeView::~PreviewNoticeView() {
    m_stack.unparent();
}

void PreviewNoticeView::show(const PreviewNotice& notice, bool hasSnapshot) {
    m_notice = notice;
    m_hasSnapshot = hasSnapshot;
    if (hasSnapshot)
        add_css_class("band");
    else
        remove_css_class("band");
    // A band reads from the top leading corner; a full card stands in the middle.
    m_stack.set_spacing(hasSnapshot ? 6 : 12);
    // Padding as margins of the content, so the card's allocation is its whole size.
    m_stack.set_margin(hasSnapshot ? 12 : 24);
    m_stack.set_halign(hasSnapshot ? Gtk::Align::START : Gtk::Align::CENTER);
    m_stack.set_valign(hasSnapshot ? Gtk::Align::START : Gtk::Align::CENTER);

    m_spinner.set_visible(notice.busy);
    m_spinner.set_spinning(notice.busy);
    auto symbolIcon = CanvasTitleIcon::iconName(notice.symbol);
    m_symbol.set_visible(!notice.busy && symbolIcon.has_value());
    if (symbolIcon)
        m_symbol.set_from_icon_name(*symbolIcon);
    else
        m_symbol.clear();
    m_title.set_text(hasSnapshot ? kSnapshotHeader : notice.title);
    // Over the picture the header names the picture, so the explanation carries the title.
    std::string headline = PreviewNotices::detailsHeadline(notice);
    m_headline.set_text(headline);
    m_headline.set_visible(!headline.empty());
    m_message.set_text(hasSnapshot ? notice.title + ". " + notice.message : notice.message);
    m_message.set_lines(hasSnapshot ? kExplanationLinesOverSnapshot : -1);
    m_message.set_ellipsize(hasSnapshot ? Pango::EllipsizeMode::END : Pango::EllipsizeMode::NONE);
    m_action.set_visible(notice.action.has_value());
    if (notice.action) m_action.set_label(*notice.action);
    m_details.set_visible(notice.details.has_value());

    std::string label = hasSnapshot ? std::string(kSnapshotHeader) + ". Interaction paused." : notice.title;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void PreviewNoticeView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    m_stack.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // The host gives the card the artboard's size, however small; what does
    // not fit is left out or clipped.
    minimum = 0;
    minimumBaseline = -1;
}

void PreviewNoticeView::size_allocate_vfunc(int width, int height, int baseline) {
    // Hidden by allocation rather than by visibility, so the card's size
    // request does not depend on the size it is given.
    m_roomy = width >= kRoomyWidth && height >= kRoomyHeight;
    m_headline.set_child_visible(m_roomy);
    m_message.set_child_visible(m_roomy);
    m_buttons.set_child_visible(m_roomy);
    // The content's margins and alignment place it: centred, or at the top leading corner.
    m_stack.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

} // namespace morvex
