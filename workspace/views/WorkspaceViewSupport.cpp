/*
 * Builds the small pieces that the workspace views are put together from, and defers their
 * rebuilds. The style functions add CSS to the default display, the make functions return
 * references to managed widgets that belong to the container they are appended to, and addSection
 * combines them into a titled frame. Coalescer folds repeated requests into one run of its work
 * from an idle callback on the main loop, or at once through flush.
 */
#include "workspace/views/WorkspaceViewSupport.h"

#include "platform/ViewUpdatePriority.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gio/gio.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/frame.h>
#include <gtkmm/stylecontext.h>

namespace morvex::workspace_views {

namespace {

constexpr const char* kCss = R"css(
.workspace-attention { color: #ff9f0a; }
.workspace-caption { font-size: 0.85em; }
.workspace-callout { font-size: 0.95em; }
.workspace-section-title { font-weight: 600; }
.workspace-status-button { padding-left: 10px; padding-right: 10px; font-size: 11pt; }
.workspace-panel { background-color: #1e1e1e; color: #e6e6e6; font-size: 12pt; }
.workspace-panel separator { background-color: #333333; min-height: 1px; }
.workspace-badge { font-size: 0.85em; padding: 0 6px; border-radius: 8px; background-color: alpha(currentColor, 0.15); }
.workspace-selected { color: #30d158; }
)css";

} // namespace

void installDisplayStyle(const char* mark, const char* css) {
    auto display = Gdk::Display::get_default();
    // Without a display this returns before the mark is set, so a later call can still install the
    // style.
    if (!display) return;
    // One provider per display and mark, remembered on the display itself.
    if (g_object_get_data(G_OBJECT(display->gobj()), mark)) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data(G_OBJECT(display->gobj()), mark, GINT_TO_POINTER(1));
}

void installStyle() {
    installDisplayStyle("morvex-workspace-views-style", kCss);
}

void copyPlainText(Gtk::Widget& widget, const std::string& text) {
    // Setting a text replaces every format the clipboard offered before.
    widget.get_clipboard()->set_text(text);
}

void openWebPage(const std::string& address) {
    g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
}

Gtk::Label& makeLabel(const std::string& text, std::initializer_list<const char*> classes, bool wrap) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    if (wrap) {
        label->set_wrap(true);
        // WORD_CHAR also breaks inside a word too long for the line, such as an invitation link,
        // so it cannot force the view wider.
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    }
    for (auto* name : classes)
        label->add_css_class(name);
    return *label;
}

Gtk::Image& makeSymbol(std::string_view symbol) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(workspaceSymbolIcon(symbol));
    return *image;
}

Gtk::Button& makeButton(const std::string& title, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->signal_clicked().connect([action = std::move(action)] { action(); });
    return *button;
}

Gtk::Widget& makeSpacer() {
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    return *spacer;
}

void removeChildren(Gtk::Box& box) {
    // Each removal moves the next child to the front, so the first child is read afresh until none
    // is left. References to removed managed widgets must not be used afterwards.
    while (auto* child = box.get_first_child())
        box.remove(*child);
}

Gtk::Box& addSection(Gtk::Box& form, const std::string& title) {
    auto& heading = makeLabel(title, {kSectionTitle}, false);
    form.append(heading);
    auto* frame = Gtk::make_managed<Gtk::Frame>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    content->set_margin(12);
    frame->set_child(*content);
    form.append(*frame);
    return *content;
}

Coalescer::Coalescer(std::function<void()> work) : m_work(std::move(work)) {}

Coalescer::~Coalescer() {
    // The idle callback captures this, so it has to be disconnected before the members go.
    m_pending.disconnect();
}

void Coalescer::schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    m_pending = Glib::signal_idle().connect(
        [this] {
            // The flag is cleared before the work runs, so work that calls schedule again gets a
            // new turn. Three calls to schedule before this turn still give one run.
            m_scheduled = false;
            m_work();
            return false;
        },
        kViewUpdatePriority);
}

void Coalescer::flush() {
    if (!m_scheduled) return;
    m_scheduled = false;
    // Without the disconnect the idle callback would run the work a second time.
    m_pending.disconnect();
    m_work();
}

} // namespace morvex::workspace_views
