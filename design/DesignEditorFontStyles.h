#pragma once

#include "design/FontCatalog.h"
#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <functional>
#include <string_view>

namespace morvex {

// A "styles" command that sets a catalog font carries the font itself: its
// CSS with the files inlined ("fontCSS") and its id ("fontID"), which the page
// keeps in one style element so the saved page renders the same anywhere.
// Reading and encoding the files is file work, so it happens on a worker the
// first time a font is used; later commands take the catalog's cached CSS.
// Main thread only.
class DesignEditorFontStyles {
  public:
    static constexpr std::string_view kUnloadableMessage =
        "The bundled font could not be loaded. Rebuild Morvex’s font resources.";

    DesignEditorFontStyles(MainQueue& queue, fonts::BundledFontCatalog& catalog);

    void setCatalog(fonts::BundledFontCatalog& catalog) { m_catalog = &catalog; }

    // True when the command can go to the page now: it sets no catalog font,
    // or the font's CSS was read before and is now in `values`. False when the
    // files are being read: `done` then runs on the main loop, never during
    // the call, with the values as they were asked and as completed, or with
    // the error to report when the font could not be loaded (the command is
    // then not to be sent).
    using Completion = std::function<void(const StringMap& asked, Result<StringMap> completed)>;
    bool complete(std::string_view action, StringMap& values, Completion done);

  private:
    MainQueue& m_queue;
    fonts::BundledFontCatalog* m_catalog;
};

} // namespace morvex
