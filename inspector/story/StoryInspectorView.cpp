/*
 * Connects the store, the controls loader and the sections of the story inspector. What the store
 * publishes makes the loader follow and then runs refresh, which hands the loader's controls and
 * the store's values to the sections; the loader's callback runs the same refresh. Edits go the
 * other way: a row or manual field builds a whole new map from the values the store holds at that
 * moment and passes it to a store setter. Rewriting the manual texts is a separate step,
 * syncTexts, because it replaces what is in those fields.
 */
#include "inspector/story/StoryInspectorView.h"

#include "document/CanvasNodeAccessors.h"
#include "store/StoryControlsPairs.h"

namespace morvex {

namespace {

// Canvas globals are the canvas's own: a story's lock does not apply to them.
std::vector<StoryControl> unlockedControls(std::vector<StoryControl> controls) {
    // The list is taken by value, so clearing the lock here leaves it in place for the frame
    // globals, which are shown from the same metadata.
    for (auto& control : controls) {
        control.locked = false;
        control.lockedValue.reset();
    }
    return controls;
}

} // namespace

StoryInspectorView::StoryInspectorView(AppStore& store, StoryControlsReader& reader)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_loader(store, reader, [this] { refresh(); }),
      m_recovery(store), m_localComponent(store), m_source(store), m_viewport(store),
      m_properties("Properties", "Changes apply to this frame",
                   [this](const std::string& id, const std::optional<std::string>& value) {
                       // The map is read when the edit arrives, not when the row was drawn, so
                       // other args changed in between are kept.
                       return changeValue(editedMap(false), id, value, &AppStore::setArgs);
                   }),
      m_manualArgs("Manual args", true, "key:value pairs, one per line or semicolon-separated", "",
                   [this](const std::string& text) {
                       auto applied =
                           m_store.setArgs(StoryControlsPairs::mergingManual(text, editedMap(false)));
                       // Returning before syncTexts keeps the refused text in the field, where the
                       // user can correct it; syncTexts would replace it with the stored values.
                       if (!applied) return m_manualArgs.showRefusal(applied.error().message);
                       syncTexts();
                   }),
      m_frameGlobals("Frame globals", "Override canvas settings for this frame",
                     [this](const std::string& id, const std::optional<std::string>& value) {
                         return changeValue(editedMap(true), id, value, &AppStore::setStoryGlobals);
                     }),
      m_manualFrameGlobals("Manual frame globals", true, "Override canvas globals for this frame", "",
                           [this](const std::string& text) {
                               auto applied = m_store.setStoryGlobals(
                                   StoryControlsPairs::mergingManual(text, editedMap(true)));
                               if (!applied) return m_manualFrameGlobals.showRefusal(applied.error().message);
                               syncTexts();
                           }),
      m_canvasGlobals("Canvas globals", "Applies across the canvas unless overridden",
                      [this](const std::string& id, const std::optional<std::string>& value) {
                          // Starts from the canvas's own map instead of editedMap, which is empty
                          // when no story frame or local component is selected.
                          return changeValue(m_store.model().globals(), id, value,
                                             &AppStore::changeCanvasTheme);
                      }),
      m_manualCanvasGlobals("Manual canvas globals", false, "Applied to every story frame unless overridden",
                            "theme: dark", [this](const std::string& text) {
                                auto applied = m_store.changeCanvasTheme(
                                    StoryControlsPairs::mergingManual(text, m_store.model().globals()));
                                if (!applied)
                                    return m_manualCanvasGlobals.showRefusal(applied.error().message);
                                syncTexts();
                            }) {
    set_name("story-inspector");
    m_loading.set_margin_start(14);
    m_loading.set_margin_top(8);
    m_loading.append(m_spinner);
    m_loading.append(m_loadingLabel);
    m_message.set_xalign(0);
    m_message.set_wrap(true);
    m_message.set_margin_start(14);
    m_message.set_margin_end(14);
    m_message.set_margin_top(8);
    m_message.add_css_class("dim-label");
    m_retry.set_halign(Gtk::Align::START);
    m_retry.set_margin_start(14);
    m_retry.signal_clicked().connect([this] { m_loader.retry(); });
    m_selectFrame.set_xalign(0);
    m_selectFrame.set_margin_start(14);
    m_selectFrame.set_margin_top(8);
    m_selectFrame.add_css_class("dim-label");
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
             &m_recovery, &m_localComponent, &m_identity, &m_source, &m_viewport, &m_selectFrame, &m_loading,
             &m_message, &m_retry, &m_properties, &m_manualArgs, &m_frameGlobals, &m_manualFrameGlobals,
             &m_canvasGlobals, &m_manualCanvasGlobals})
        append(*part);
    // Only this section gets a row cache. The other two return null from rowCache(), and refresh
    // relies on this one to build rows ahead of a selection.
    m_properties.useRowCache(store.queue());
    for (auto* section : {&m_properties, &m_frameGlobals, &m_canvasGlobals})
        section->setDraftSession(&store.inspectorDraftSession());
    // The subscription is the last member declared, so it is destroyed first, before the widgets
    // and the loader its callback uses.
    m_subscription = m_store.observe([this](AppStore::Published field) {
        using Published = AppStore::Published;
        switch (field) {
        case Published::selectedItemID:
        case Published::revision:
            // Stored values can differ after a new selection or revision, so the texts are
            // rewritten for these two. The fields below skip this step: a catalog update, for
            // example, does not overwrite pairs being typed.
            syncTexts();
            [[fallthrough]];
        case Published::propertyReview:
        case Published::catalog:
        case Published::previewHealth:
        case Published::workspaceUpdating:
        case Published::storyControlMetadata:
            // The loader goes first because refresh reads its loading state, message and metadata.
            m_loader.follow();
            refresh();
            break;
        default:
            break;
        }
    });
    // Fills the view for the selection that exists at construction, in the same order as the
    // observer does.
    syncTexts();
    m_loader.follow();
    refresh();
}

// Decides what counts as editable here. An item returned without story content is a local
// component, which is why editedMap goes on to read its page content without a test.
std::optional<CanvasNode> StoryInspectorView::editedItem() const {
    auto item = m_store.selectedItem();
    if (item && (storyContent(*item) || isLocalComponent(*item))) return item;
    return std::nullopt;
}

StringMap StoryInspectorView::editedMap(bool globals) const {
    auto item = editedItem();
    if (!item) return {};
    if (const auto* story = storyContent(*item)) return globals ? story->globals : story->args;
    const auto* page = designPageContent(*item);
    return (globals ? page->globals : page->args).value_or(StringMap{});
}

// The setters take a complete map, so one change must carry the other entries along. With {a: 1,
// b: 2}, setting b to 3 passes {a: 1, b: 3}, and no value for b passes {a: 1}, which removes the
// override instead of storing an empty text.
Result<void> StoryInspectorView::changeValue(StringMap values, const std::string& id,
                                             const std::optional<std::string>& value,
                                             Result<void> (AppStore::*store)(StringMap)) {
    if (value)
        values[id] = *value;
    else
        values.erase(id);
    return (m_store.*store)(std::move(values));
}

void StoryInspectorView::refresh() {
    auto metadata = m_loader.controlMetadata();
    auto edited = editedItem();
    m_spinner.set_spinning(m_loader.loading());
    m_loading.set_visible(m_loader.loading());
    m_message.set_text(m_loader.message());
    m_message.set_visible(!m_loader.message().empty() && edited.has_value());
    // get_visible reports the label's own flag, not whether its parents are shown, so the button
    // matches the message even while the inspector is hidden.
    m_retry.set_visible(m_message.get_visible());
    m_recovery.show(m_store.selectedItem());

    // The typed rows need controls from the metadata, but the manual fields need just an edited
    // item, so values can still be changed as text when no controls have been read.
    m_properties.set_visible(edited && !metadata.args.empty());
    m_manualArgs.set_visible(edited.has_value());
    m_frameGlobals.set_visible(edited && !metadata.globals.empty());
    m_manualFrameGlobals.set_visible(edited.has_value());
    // Does not depend on the selection: the canvas globals stay available for a web page or with
    // nothing selected, as long as the metadata lists any.
    m_canvasGlobals.set_visible(!metadata.globals.empty());
    if (edited) {
        m_properties.show(metadata.args, editedMap(false), {}, edited->id);
        // The canvas globals are passed as the inherited values, against which the frame's own map
        // holds the overrides. The args above have nothing to inherit and pass an empty map.
        m_frameGlobals.show(metadata.globals, editedMap(true), m_store.model().globals(), edited->id);
    } else if (auto* rows = m_properties.rowCache()) {
        // The first story's controls are known before it is selected: its rows are built meanwhile.
        rows->prepare(metadata.args);
    }
    // No reset identity is given, since text typed into these rows belongs to the canvas and not
    // to the selected item.
    m_canvasGlobals.show(unlockedControls(metadata.globals), m_store.model().globals(), {});
    refreshSections(edited);
}

void StoryInspectorView::refreshSections(const std::optional<CanvasNode>& edited) {
    const auto* story = edited ? storyContent(*edited) : nullptr;
    // Looked up only when there is no story, so at most one of the two pointers is set and the
    // branches below exclude each other.
    const auto* page = edited && !story ? designPageContent(*edited) : nullptr;
    m_identity.set_visible(story != nullptr);
    m_source.set_visible(story != nullptr);
    m_viewport.set_visible(edited.has_value());
    m_localComponent.set_visible(page != nullptr);
    // The hint needs a selection that cannot be edited here; with nothing selected it stays
    // hidden.
    m_selectFrame.set_visible(!edited && m_store.selectedItemID().has_value());
    if (story) {
        m_identity.show(*edited, *story, m_store.selectedStoryRef());
        m_source.update();
        m_viewport.show(*edited, story->viewport);
    } else if (page) {
        m_localComponent.show(*edited, *page);
        m_viewport.show(*edited, page->viewport);
    }
}

// Covers all three fields at once, so applying one of them also replaces unapplied text in the
// other two. Without an edited item the first two are formatted from empty maps.
void StoryInspectorView::syncTexts() {
    m_manualArgs.setText(StoryControlsPairs::format(editedMap(false)));
    m_manualFrameGlobals.setText(StoryControlsPairs::format(editedMap(true)));
    m_manualCanvasGlobals.setText(StoryControlsPairs::format(m_store.model().globals()));
}

} // namespace morvex
