#include "inspector/story/StoryInspectorView.h"

#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "inspector/story/StoryEditedValues.h"
#include "store/StoryControlsPairs.h"

namespace morvex {

namespace {

// Canvas globals are the canvas's own: a story's lock does not apply to them.
std::vector<StoryControl> unlockedControls(std::vector<StoryControl> controls) {
    for (auto& control : controls) {
        control.locked = false;
        control.lockedValue.reset();
    }
    return controls;
}

} // namespace

StoryInspectorView::StoryInspectorView(AppStore& store, StoryControlsReader& reader)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_loader(store, reader, [this] { refresh(); }),
      m_recovery(store), m_localComponent(store,
                                          [this](const std::string& name) {
                                              m_pageTitle = name;
                                              m_store.setDesignPageTitle(name);
                                          }),
      m_source(store), m_viewport(store),
      m_properties("Properties", "Changes apply to this frame",
                   [this](const std::string& id, const std::optional<std::string>& value) {
                       return changeValue(editedMap(false), id, value, &AppStore::setArgs);
                   }),
      m_manualArgs(
          "Manual args", true, "Args", "key:value pairs, one per line or semicolon-separated", std::nullopt,
          [this](const std::string& text) {
              auto applied = m_store.setArgs(StoryControlsPairs::mergingManual(text, editedMap(false)));
              if (!applied) return m_manualArgs.showRefusal(applied.error().message);
              syncTexts();
          }),
      m_frameGlobals("Frame globals", "Override canvas settings for this frame",
                     [this](const std::string& id, const std::optional<std::string>& value) {
                         return changeValue(editedMap(true), id, value, &AppStore::setStoryGlobals);
                     }),
      m_manualFrameGlobals("Manual frame globals", true, "Frame Globals",
                           "Override canvas globals for this frame", std::nullopt,
                           [this](const std::string& text) {
                               auto applied = m_store.setStoryGlobals(
                                   StoryControlsPairs::mergingManual(text, editedMap(true)));
                               if (!applied) return m_manualFrameGlobals.showRefusal(applied.error().message);
                               syncTexts();
                           }),
      m_canvasGlobals("Canvas globals", "Applies across the canvas unless overridden",
                      [this](const std::string& id, const std::optional<std::string>& value) {
                          return changeValue(m_store.model().globals(), id, value,
                                             &AppStore::changeCanvasTheme);
                      }),
      m_localControls(store), m_pageSource([this](std::string source) {
          // The rename's step rewrites the editor: the typed source is taken first.
          m_store.setDesignPageTitle(m_pageTitle);
          m_store.setDesignPageSource(std::move(source));
      }),
      m_manualCanvasGlobals("Manual canvas globals", false, "Canvas Globals",
                            "Applied to every story frame unless overridden", "theme: dark",
                            [this](const std::string& text) {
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
             &m_recovery, &m_selectFrame, &m_localComponent, &m_identity, &m_source, &m_viewport, &m_loading,
             &m_message, &m_retry, &m_properties, &m_manualArgs, &m_frameGlobals, &m_manualFrameGlobals,
             &m_localControls, &m_pageSource, &m_canvasGlobals, &m_manualCanvasGlobals})
        append(*part);
    m_properties.useRowCache(store.queue());
    for (auto* section : {&m_properties, &m_frameGlobals, &m_canvasGlobals})
        section->setDraftSession(&store.inspectorDraftSession());
    m_subscription = m_store.observe([this](AppStore::Published field) {
        using Published = AppStore::Published;
        switch (field) {
        case Published::selectedItemID:
        case Published::revision:
            syncTexts();
            [[fallthrough]];
        case Published::propertyReview:
        case Published::catalog:
        case Published::previewHealth:
        case Published::workspaceUpdating:
        case Published::storyControlMetadata:
            m_loader.follow();
            refresh();
            break;
        default:
            break;
        }
    });
    syncTexts();
    m_loader.follow();
    refresh();
}

std::optional<CanvasNode> StoryInspectorView::editedItem() const {
    auto item = m_store.selectedItem();
    if (item && (storyContent(*item) || isLocalComponent(*item))) return item;
    return std::nullopt;
}

StringMap StoryInspectorView::editedMap(bool globals) const {
    return editedStoryValues(m_store, globals);
}

Result<void> StoryInspectorView::changeValue(StringMap values, const std::string& id,
                                             const std::optional<std::string>& value,
                                             Result<void> (AppStore::*store)(StringMap)) {
    return (m_store.*store)(withOverride(std::move(values), id, value));
}

void StoryInspectorView::refresh() {
    auto metadata = m_loader.controlMetadata();
    auto edited = editedItem();
    m_spinner.set_spinning(m_loader.loading());
    m_loading.set_visible(m_loader.loading());
    m_message.set_text(m_loader.message());
    m_message.set_visible(!m_loader.message().empty() && edited.has_value());
    m_retry.set_visible(m_message.get_visible());
    m_recovery.show(m_store.selectedItem());

    // A local component has sections of its own for the same values.
    bool story = edited && storyContent(*edited);
    m_properties.set_visible(story && !metadata.args.empty());
    m_manualArgs.set_visible(story);
    m_frameGlobals.set_visible(story && !metadata.globals.empty());
    m_manualFrameGlobals.set_visible(story);
    m_canvasGlobals.set_visible(!metadata.globals.empty());
    if (story) {
        m_properties.show(metadata.args, editedMap(false), {}, edited->id);
        m_frameGlobals.show(metadata.globals, editedMap(true), m_store.model().globals(), edited->id);
    } else if (auto* rows = m_properties.rowCache(); rows && !edited) {
        // The first story's controls are known before it is selected: its rows are built meanwhile.
        rows->prepare(metadata.args);
    }
    m_canvasGlobals.show(unlockedControls(metadata.globals), m_store.model().globals(), {});
    refreshSections(edited, metadata);
}

void StoryInspectorView::refreshSections(const std::optional<CanvasNode>& edited,
                                         const StoryControlMetadata& metadata) {
    const auto* story = edited ? storyContent(*edited) : nullptr;
    const auto* page = edited && !story ? designPageContent(*edited) : nullptr;
    m_identity.set_visible(story != nullptr);
    m_source.set_visible(story != nullptr);
    m_viewport.set_visible(edited.has_value());
    m_localComponent.set_visible(page != nullptr);
    m_localControls.set_visible(page != nullptr);
    m_pageSource.set_visible(page != nullptr);
    m_selectFrame.set_visible(!edited && m_store.selectedItemID().has_value());
    if (story) {
        m_identity.show(*edited, *story, m_store.selectedStoryRef());
        m_source.update();
        m_viewport.show(*edited, story->viewport);
    } else if (page) {
        m_localComponent.show(*edited, *page);
        m_viewport.show(*edited, page->viewport);
        m_localControls.show(*edited, *page, metadata);
    }
}

void StoryInspectorView::syncTexts() {
    auto args = StoryControlsPairs::format(editedMap(false));
    auto globals = StoryControlsPairs::format(editedMap(true));
    m_manualArgs.setText(args);
    m_manualFrameGlobals.setText(globals);
    m_localControls.setTexts(args, globals);
    m_manualCanvasGlobals.setText(StoryControlsPairs::format(m_store.model().globals()));
    auto item = m_store.selectedItem();
    std::string source;
    if (const auto* page = item ? designPageContent(*item) : nullptr)
        source = designPageEditableSource(*page);
    else if (const auto* html = item ? htmlContent(*item) : nullptr)
        source = html->html;
    m_pageSource.setSource(source);
    m_pageTitle = item && (designPageContent(*item) || htmlContent(*item)) ? item->title : std::string();
}

} // namespace morvex
