#pragma once

#include "inspector/InspectorSearchableMenu.h"
#include "inspector/values/FontFamilies.h"

#include <functional>
#include <gtkmm/box.h>
#include <memory>
#include <string>
#include <vector>

namespace morvex {

// The control for a CSS font-family value: the system font, the bundled
// catalogue and the installed families in one searchable list, each shown in
// its own face (a catalogue font in the preview face it registers); choosing one applies a ready font-family
// value. Asking fontconfig for the installed families can take seconds on a machine with many fonts, so they
// are read once per process on a worker and join the list when they arrive.
class InspectorFontPicker : public Gtk::Box {
  public:
    InspectorFontPicker(std::string value, std::function<void(const std::string&)> apply,
                        fonts::BundledFontCatalog& catalog = fonts::BundledFontCatalog::shared());

    void setValue(const std::string& value);
    InspectorSearchableMenu& menu() { return m_menu; }

    // The installed families (fontconfig through Pango's font map), sorted.
    // Reads them at once, on the calling thread, when the worker has not
    // delivered them yet: for tests and tools, never for a view. Main thread only.
    static const std::vector<std::string>& installedFamilies();
    // Runs `done` on the main thread once the worker's reading has arrived
    // (at once when it already has), starting the reading on first use.
    static void whenInstalledFamiliesLoaded(std::function<void()> done);
    static bool installedFamiliesLoaded();

  private:
    void buildRow(Gtk::Box& content, const InspectorOption& option);

    fonts::BundledFontCatalog& m_catalog;
    // The catalogue's fonts, read once when the picker is made.
    std::vector<fonts::BundledFont> m_catalogFonts;
    InspectorSearchableMenu m_menu;
    // Lets a late delivery of the installed families find the picker gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
