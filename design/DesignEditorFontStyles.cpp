/*
 * Adds a bundled font's CSS and id to a style command on its way to the page. When the CSS is
 * cached, complete fills the values in place; otherwise it starts a load, and the callback
 * finishes a copy.
 */
#include "design/DesignEditorFontStyles.h"

namespace morvex {

namespace {

void addFont(StringMap& values, const fonts::BundledFont& font, std::string css) {
    values["fontCSS"] = std::move(css);
    values["fontID"] = font.id;
}

} // namespace

DesignEditorFontStyles::DesignEditorFontStyles(MainQueue& queue, fonts::BundledFontCatalog& catalog)
    : m_queue(queue), m_catalog(&catalog) {}

bool DesignEditorFontStyles::complete(std::string_view action, StringMap& values, Completion done) {
    if (action != "styles") return true;
    auto family = values.find("font-family");
    if (family == values.end()) return true;
    auto font = m_catalog->font(family->second);
    if (!font) return true;
    if (auto css = m_catalog->cachedEmbeddedCSS(*font)) {
        addFont(values, *font, std::move(*css));
        return true;
    }
    // Font and values are captured by copy because the load can outlive this call; the caller's
    // values stay as they were.
    m_catalog->loadEmbeddedCSS(
        *font, m_queue, [font = *font, values, done = std::move(done)](std::optional<std::string> css) {
            if (!css) return done(values, fail(std::string(kUnloadableMessage), "font.unloadable"));
            StringMap completed = values;
            addFont(completed, font, std::move(*css));
            done(values, std::move(completed));
        });
    return false;
}

} // namespace morvex
