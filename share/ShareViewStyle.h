#pragma once

#include "workspace/views/WorkspaceViewSupport.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <initializer_list>
#include <string>
#include <string_view>

// What the share views have in common: their dark panel look, the symbols
// they show, and the small builders every page uses.

namespace morvex::share_views {

// The colours and fonts of the share views, once per display.
void installStyle();

// Style classes of installStyle().
inline constexpr const char* kPanel = "share-panel";
inline constexpr const char* kCaption = "share-caption";
inline constexpr const char* kWarning = "share-warning";
inline constexpr const char* kTitle = "share-title";
inline constexpr const char* kActionButton = "share-action";
inline constexpr const char* kRow = "share-row";
inline constexpr const char* kNotice = "share-notice";
inline constexpr const char* kDimmer = "share-dimmer";

// The theme icon standing for one of the views' symbol names.
std::string symbolIcon(std::string_view symbol);
Gtk::Image& makeSymbol(std::string_view symbol);

using workspace_views::makeLabel;
// A full-width text button on the input surface.
Gtk::Button& makeActionButton(const std::string& title, std::function<void()> action);
using workspace_views::removeChildren;

} // namespace morvex::share_views
