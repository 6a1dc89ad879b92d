/*
 * Supplies the look and the small building blocks of the share views: a stylesheet for the
 * display, a table from symbol names to icon names, and makers for images and buttons. The style
 * rules pick widgets by CSS class, so a class renamed in the sheet must be renamed where widgets
 * receive it. The makers return managed widgets, which the caller has to put into a container that
 * then owns them.
 */
#include "share/ShareViewStyle.h"

#include "workspace/views/WorkspaceViewSupport.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <map>

namespace morvex::share_views {

namespace {

// The background shorthand also clears an image the theme paints on a button, which
// background-color alone would leave on top. A popover draws its surface on its inner contents
// node and a dropdown on its inner button, hence the child selectors. The suggested-action rule
// wins over the general sheet button rule through its extra class.
constexpr const char* kCss = R"css(
.share-panel { background-color: #232326; color: rgba(255, 255, 255, 0.88); font-size: 12px; }
popover.share-popover > contents { background-color: #232326; padding: 0; }
.share-caption { font-size: 11px; color: rgba(255, 255, 255, 0.55); }
.share-warning { font-size: 11px; color: #ff9f0a; }
.share-title { font-weight: 500; }
.share-header { font-size: 13px; font-weight: 500; min-height: 40px; }
.share-separator { background-color: rgba(255, 255, 255, 0.08); min-height: 1px; }
button.share-action, button.share-row {
    min-height: 28px; padding: 0 8px; border-radius: 6px; background: rgba(255, 255, 255, 0.06);
    border: 1px solid rgba(255, 255, 255, 0.065); box-shadow: none; color: rgba(255, 255, 255, 0.88);
    font-size: 12px; font-weight: 500;
}
button.share-action:hover, button.share-row:hover { border-color: rgba(255, 255, 255, 0.14); }
button.share-action:disabled, button.share-row:disabled { color: rgba(255, 255, 255, 0.3); }
button.share-row image { color: rgba(255, 255, 255, 0.55); }
.share-panel dropdown > button {
    min-height: 28px; padding: 0 8px; border-radius: 6px; background: rgba(255, 255, 255, 0.06);
    border: 1px solid rgba(255, 255, 255, 0.065); box-shadow: none; color: rgba(255, 255, 255, 0.88);
}
.share-panel dropdown > button:disabled { color: rgba(255, 255, 255, 0.3); }
button.share-button {
    min-height: 28px; padding: 0 10px; border-radius: 6px; background: rgba(255, 255, 255, 0.06);
    border: none; box-shadow: none; font-size: 12px; font-weight: 500;
}
.share-notice { background-color: #232326; color: rgba(255, 255, 255, 0.88); font-size: 11px;
    padding: 8px 12px; border-radius: 6px; border: 1px solid rgba(255, 255, 255, 0.08); }
.share-dimmer { background-color: rgba(0, 0, 0, 0.06); }
.share-sheet button {
    min-height: 24px; padding: 0 10px; border-radius: 6px; background: rgba(255, 255, 255, 0.06);
    border: 1px solid rgba(255, 255, 255, 0.065); box-shadow: none; color: rgba(255, 255, 255, 0.88);
}
box.share-sheet { padding: 24px; background-color: #232326; color: rgba(255, 255, 255, 0.88); }
.share-sheet button.suggested-action { background: #0a84ff; color: white; }
.share-sheet button:disabled { color: rgba(255, 255, 255, 0.3); }
.share-sheet-title { font-size: 15px; font-weight: 600; }
)css";

} // namespace

void installStyle() {
    workspace_views::installDisplayStyle("morvex-share-views-style", kCss);
}

std::string symbolIcon(std::string_view symbol) {
    // Built once, on the first call. Keys and values are views of string literals, which last for
    // the whole run; a view of a temporary string would dangle.
    static const std::map<std::string_view, std::string_view> icons = {
        {"square.and.arrow.up", "send-to-symbolic"},
        {"chevron.left", "go-previous-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"arrow.triangle.branch", "media-playlist-shuffle-symbolic"},
        {"number", "view-list-ordered-symbolic"},
        {"doc.badge.clock", "document-open-recent-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"cloud", "weather-overcast-symbolic"},
        {"globe", "web-browser-symbolic"},
        {"person.badge.plus", "contact-new-symbolic"},
        {"arrow.down.to.line", "folder-download-symbolic"},
    };
    // "number" gives "view-list-ordered-symbolic"; a name not in the table gives the missing-image
    // icon, so a new symbol needs an entry above.
    auto found = icons.find(symbol);
    return std::string(found == icons.end() ? "image-missing-symbolic" : found->second);
}

Gtk::Image& makeSymbol(std::string_view symbol) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(symbolIcon(symbol));
    return *image;
}

Gtk::Button& makeActionButton(const std::string& title, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class(kActionButton);
    // Expanding claims the spare width, and filling stretches the button across it.
    button->set_hexpand(true);
    button->set_halign(Gtk::Align::FILL);
    // The handler keeps the action for as long as it stays connected, so whatever the action
    // captures by pointer must last as long. An empty function would throw on a click.
    button->signal_clicked().connect([action = std::move(action)] { action(); });
    return *button;
}

} // namespace morvex::share_views
