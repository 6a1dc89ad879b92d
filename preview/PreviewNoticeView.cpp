#include "preview/PreviewNoticeView.h"

#include "preview/CanvasTitleIcon.h"
#include "preview/GtkSupport.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace morvex {
namespace {

constexpr const char* kStyles = R"(
.morvex-notice { background-color: rgba(28, 28, 30, 0.94); color: rgba(255, 255, 255, 0.92); padding: 16px; }
.morvex-notice.band { background-color: rgba(28, 28, 30, 0.86); padding: 8px 12px; }
.morvex-notice .title { font-weight: bold; }
.morvex-notice .message { color: rgba(255, 255, 255, 0.72); }
)";

} // namespace

PreviewNoticeView::PreviewNoticeView()
    : Glib::ObjectBase("MorvexPreviewNoticeView"), m_text(Gtk::Orientation::VERTICAL, 4),
      m_buttons(Gtk::Orientation::HORIZONTAL, 6) {
    installStylesOnce(*this, kStyles);
    add_css_class("morvex-notice");
    set_spacing(10);
    m_title.add_css_class("title");
    m_title.set_wrap(true);
    m_message.add_css_class("message");
    m_message.set_wrap(true);
    m_message.set_selectable(false);
    m_text.append(m_title);
    m_text.append(m_message);
    m_help.set_icon_name("help-about-symbolic");
    m_help.set_has_frame(false);
    m_help.set_tooltip_text("Help");
    m_action.signal_clicked().connect([this] {
        if (retry) retry();
    });
    m_help.signal_clicked().connect([this] {
        if (help) help();
    });
    m_buttons.append(m_spinner);
    m_buttons.append(m_action);
    m_buttons.append(m_help);
    append(m_symbol);
    append(m_text);
    append(m_buttons);
}

PreviewNoticeView::~PreviewNoticeView() = default;

void PreviewNoticeView::show(const PreviewNotice& notice, bool hasSnapshot) {
    m_notice = notice;
    m_hasSnapshot = hasSnapshot;
    if (hasSnapshot)
        add_css_class("band");
    else
        remove_css_class("band");
    // A band runs along the top; a full card stands in the middle.
    set_orientation(hasSnapshot ? Gtk::Orientation::HORIZONTAL : Gtk::Orientation::VERTICAL);
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&m_symbol, &m_text, &m_buttons})
        part->set_halign(hasSnapshot ? Gtk::Align::START : Gtk::Align::CENTER);
    // The card covers its whole area; a full card gathers its parts in the middle.
    m_symbol.set_vexpand(!hasSnapshot);
    m_symbol.set_valign(hasSnapshot ? Gtk::Align::CENTER : Gtk::Align::END);
    m_buttons.set_vexpand(!hasSnapshot);
    m_buttons.set_valign(hasSnapshot ? Gtk::Align::CENTER : Gtk::Align::START);
    m_text.set_hexpand(hasSnapshot);
    m_title.set_justify(hasSnapshot ? Gtk::Justification::LEFT : Gtk::Justification::CENTER);
    m_message.set_justify(hasSnapshot ? Gtk::Justification::LEFT : Gtk::Justification::CENTER);

    m_symbol.set_from_icon_name(
        CanvasTitleIcon::iconName(notice.symbol).value_or("dialog-information-symbolic"));
    m_symbol.set_pixel_size(hasSnapshot ? 16 : 28);
    m_title.set_text(notice.title);
    std::string message = notice.message;
    if (notice.details) message += (message.empty() ? "" : "\n") + *notice.details;
    m_message.set_text(message);
    m_message.set_visible(!message.empty());
    m_spinner.set_visible(notice.busy);
    m_spinner.set_spinning(notice.busy);
    m_action.set_visible(notice.action.has_value());
    if (notice.action) m_action.set_label(*notice.action);
}

} // namespace morvex
