/*
 * Edits a local component's props and frame globals, each both as rows and as text. Both ways meet
 * in the store: they read the selection's current map, change it and pass the whole map to the
 * setter that the globals flag picks. Values come back through show for the rows and setTexts for
 * the manual fields, and the owner has to call both, since neither calls the other.
 */
#include "inspector/story/StoryLocalComponentControls.h"

#include "inspector/story/StoryEditedValues.h"
#include "store/StoryControlsPairs.h"

namespace morvex {

StoryLocalComponentControls::StoryLocalComponentControls(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store),
      m_properties("Properties", "Changes apply only to this local component",
                   [this](const std::string& id, const std::optional<std::string>& value) {
                       return change(false, id, value);
                   }),
      m_manualProps("Manual props", true, "Props", "key:value pairs", std::nullopt,
                    [this](const std::string& text) { apply(m_manualProps, false, text); }),
      m_frameGlobals("Frame globals", "Inherit canvas settings unless overridden",
                     [this](const std::string& id, const std::optional<std::string>& value) {
                         return change(true, id, value);
                     }),
      m_manualFrameGlobals("Manual frame globals", true, "Frame globals",
                           "Override canvas settings for this component", std::nullopt,
                           [this](const std::string& text) { apply(m_manualFrameGlobals, true, text); }) {
    add_css_class("story-local-component-controls");
    // Both act on the selection when pressed, as every setter of the store does.
    m_resetProps.signal_clicked().connect([this] { (void)m_store.setArgs({}); });
    m_useCanvasGlobals.signal_clicked().connect([this] { (void)m_store.setStoryGlobals({}); });
    // Shared layout for the two buttons, which sit between the typed rows and the manual field of
    // their own group.
    for (auto* button : {&m_resetProps, &m_useCanvasGlobals}) {
        button->set_halign(Gtk::Align::START);
        button->set_margin(14);
    }
    append(m_properties);
    append(m_resetProps);
    append(m_manualProps);
    append(m_frameGlobals);
    append(m_useCanvasGlobals);
    append(m_manualFrameGlobals);
}

// The flag must match the one given to editedStoryValues, or a map of props would be written as
// globals; change and apply pass the same flag to both.
StoryLocalComponentControls::Setter StoryLocalComponentControls::setter(bool globals) {
    return globals ? &AppStore::setStoryGlobals : &AppStore::setArgs;
}

Result<void> StoryLocalComponentControls::change(bool globals, const std::string& id,
                                                 const std::optional<std::string>& value) {
    // With globals {theme: dark, locale: en}, clearing theme sends {locale: en} to
    // setStoryGlobals.
    return (m_store.*setter(globals))(withOverride(editedStoryValues(m_store, globals), id, value));
}

void StoryLocalComponentControls::apply(StoryPairsEditor& editor, bool globals, const std::string& text) {
    // The committed change rewrites the texts; a refused one leaves what was typed.
    auto applied = (m_store.*setter(globals))(
        StoryControlsPairs::mergingManual(text, editedStoryValues(m_store, globals)));
    if (!applied) editor.showRefusal(applied.error().message);
}

void StoryLocalComponentControls::show(const CanvasNode& item, const LiveDesignPageContent& page,
                                       const StoryControlMetadata& controls) {
    // Absent maps are shown as empty ones. The item's id goes to both sections as the owner of
    // text being typed, and only the globals get inherited values.
    m_properties.show(controls.args, page.args.value_or(StringMap{}), {}, item.id);
    m_frameGlobals.show(controls.globals, page.globals.value_or(StringMap{}), m_store.model().globals(),
                        item.id);
}

// Kept apart from show so that the rows can be redrawn without losing text not yet applied.
void StoryLocalComponentControls::setTexts(const std::string& props, const std::string& globals) {
    m_manualProps.setText(props);
    m_manualFrameGlobals.setText(globals);
}

} // namespace morvex
