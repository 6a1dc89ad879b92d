/*
 * Builds the panel section that edits a frame's viewport preset, width and height, and that can
 * request a size fitting the story. State flows in through show(), which fills the controls from
 * the item. Edits flow out through closures set up at construction: the preset and the typed sizes
 * go to the store, the fit button to its model. Both size fields share one path, from
 * dimensionConfig() to resize(), which turns a change into a named canvas edit.
 */
#include "inspector/story/StoryViewportSection.h"

#include "document/CanvasNodeAccessors.h"
#include "document/ViewportPreset.h"
#include "inspector/values/FrameDimension.h"
#include "inspector/values/InspectorValue.h"

namespace morvex {

namespace {

constexpr std::string_view kResizeFrameUndoName = "Resize frame";

// The empty id comes first and stands for a size without a preset; show() picks it when the item
// has no viewport.
std::vector<InspectorOption> viewportPresetOptions() {
    std::vector<InspectorOption> options{{"", "Custom size"}};
    for (const auto& preset : ViewportPreset::catalog())
        options.push_back({preset.id, preset.name});
    return options;
}

} // namespace

// dimensionConfig() runs while the members are still being built. That works because it only
// stores `this` in closures, and m_store, which they use later, is declared before the fields.
StoryViewportSection::StoryViewportSection(AppStore& store)
    : InspectorSection("Viewport", true, std::nullopt, std::nullopt, {}, 14), m_store(store),
      m_preset("Preset", "", viewportPresetOptions(), std::nullopt,
               [this](const std::string& id) { m_store.applyViewport(ViewportPreset::named(id)); }),
      m_width(dimensionConfig(true)), m_height(dimensionConfig(false)) {
    m_width.set_hexpand(true);
    m_height.set_hexpand(true);
    m_width.setScrubSession(m_store.inspectorScrubSession());
    m_height.setScrubSession(m_store.inspectorScrubSession());
    m_size.append(m_width);
    m_size.append(m_height);
    m_fit.set_halign(Gtk::Align::START);
    m_fit.set_tooltip_text("Choose a size from this story's viewport settings and rendered content");
    // The selection is read at the click rather than captured here, so the request goes to the
    // item selected at that moment; with none selected the click does nothing.
    m_fit.signal_clicked().connect([this] {
        if (auto id = m_store.selectedItemID()) m_store.model().requestStorySize(*id);
    });
    content().append(m_preset);
    content().append(m_size);
    content().append(m_fit);
}

// Text that does not read as a frame dimension ends in commit() without an edit. The two callbacks
// differ in when they look up the item: beginEditing fixes the id for the whole edit, apply takes
// the selection at the moment it is called.
InspectorFieldConfig StoryViewportSection::dimensionConfig(bool width) {
    auto commit = [this, width](const std::optional<Uuid>& id, const std::string& text) {
        auto value = width ? FrameDimension::width(text) : FrameDimension::height(text);
        if (!value) return;
        // Just the edited dimension carries a value; the other is passed as nullopt.
        resize(id, width ? value : std::nullopt, width ? std::nullopt : value);
    };
    return InspectorFieldConfig{
        .label = width ? "W" : "H",
        .value = "",
        .symbol = std::nullopt,
        .suffix = "",
        .numeric = true,
        .chrome = true,
        .help = width ? "Frame width" : "Frame height",
        .beginEditing =
            [this, commit] {
                // The item being edited, not whatever is selected when the text is committed.
                return InspectorFieldState::Apply(
                    [commit, id = m_store.selectedItemID()](const std::string& text) { commit(id, text); });
            },
        .apply = [this, commit](const std::string& text) { commit(m_store.selectedItemID(), text); },
    };
}

void StoryViewportSection::resize(const std::optional<Uuid>& id, std::optional<double> width,
                                  std::optional<double> height) {
    // This returns before editCanvas(), so no canvas edit is started when there is no item.
    if (!id) return;
    m_store.editCanvas(kResizeFrameUndoName,
                       [&] { m_store.model().updateFrame(*id, {.width = width, .height = height}); });
}

void StoryViewportSection::show(const CanvasNode& item, const std::optional<std::string>& viewport) {
    m_preset.setValue(viewport.value_or(""));
    m_width.setValue(InspectorValue::number(item.width));
    m_height.setValue(InspectorValue::number(item.height));
    m_fit.set_label(isLocalComponent(item) ? "Fit frame to content" : "Fit frame to story");
}

} // namespace morvex
