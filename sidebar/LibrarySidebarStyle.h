#pragma once

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <string>
#include <string_view>

// The looks of the library sidebar on top of the control kit's stylesheet,
// and the two small builders every part of it uses.

namespace morvex::library_views {

// Adds the sidebar's stylesheet to the default display once.
void installStyle();

// A label with one line (ellipsized at the end unless told) and the classes given.
Gtk::Label& makeLabel(const std::string& text, std::initializer_list<const char*> classes,
                      Pango::EllipsizeMode ellipsize = Pango::EllipsizeMode::END);

// A frameless button that only shows its child; hover lightens it.
Gtk::Button& makePlainButton(std::function<void()> action, std::string_view tooltip = {});
// Makes a button look like makePlainButton's.
void makePlain(Gtk::Button& button, std::string_view tooltip = {});

// What assistive technology reads for a widget whose text is not its name.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

} // namespace morvex::library_views
