#pragma once

#include "inspector/InspectorSearchableMenu.h"
#include "inspector/values/FontFamilies.h"

#include <functional>
#include <gtkmm/box.h>
#include <string>
#include <vector>

namespace morvex {

// The control for a CSS font-family value: the system font, the bundled
// catalogue and the installed families in one searchable list, each shown in
// its own face; choosing one applies a ready font-family value.
class InspectorFontPicker : public Gtk::Box {
  public:
    InspectorFontPicker(std::string value, std::function<void(const std::string&)> apply,
                        std::vector<BundledFont> catalog = {});

    void setValue(const std::string& value);
    InspectorSearchableMenu& menu() { return m_menu; }

    // The installed families (fontconfig through Pango's font map), read and
    // sorted once per process.
    static const std::vector<std::string>& installedFamilies();

  private:
    void buildRow(Gtk::Box& content, const InspectorOption& option) const;

    std::vector<BundledFont> m_catalog;
    InspectorSearchableMenu m_menu;
};

} // namespace morvex
