#include "app/InspectorColumn.h"

#include "document/CanvasNodeAccessors.h"
#include "inspector/story/StoryControlRowCache.h"
#include "preview/PreviewServers.h"

namespace morvex {

InspectorColumn::InspectorColumn(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_store(store),
      m_collapse("Hide inspector", "sidebar.trailing", [this] { m_store.showInspector(false); }),
      m_previewServers(store, PreviewServers::shared()) {
    set_name("inspector-column");
    set_vexpand(true);
    m_header.actions().append(m_collapse);
    m_header.actions().append(m_designInspector.header());
    m_panel.sections().append(m_comments);
    m_previewServers.set_margin_top(14);
    m_panel.sections().append(m_previewServers);
    m_panel.sections().append(m_designInspector);
    if (auto* reader = store.canvasView().storyControlsReader()) {
        m_storyInspector = std::make_unique<StoryInspectorView>(store, *reader);
        m_panel.sections().append(*m_storyInspector);
        store.canvasView().setInspectorRowWarmer(m_storyInspector->properties().rowCache());
    }
    m_panel.set_vexpand(true);
    append(m_panel);
    m_subscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::selectedItemID || field == AppStore::Published::revision) follow();
    });
    follow();
}

InspectorColumn::~InspectorColumn() {
    // The canvas outlives the column; its rows go with the column.
    if (m_storyInspector) m_store.canvasView().setInspectorRowWarmer(nullptr);
}

void InspectorColumn::follow() {
    auto item = m_store.selectedItem();
    m_header.setTitle(item ? item->typeName() : "Inspector");
    m_comments.update();
    m_previewServers.set_visible(!item);
    bool story = item && storyContent(*item);
    bool localComponent = item && isLocalComponent(*item);
    bool design = item && (story || htmlContent(*item) || designPageContent(*item));
    // A web page is named by its own header, with its symbol but never a second one.
    m_header.setSymbols(item ? std::optional<std::string>(iconSymbol(*item)) : std::nullopt,
                        design ? secondaryIconSymbol(*item).transform([](auto s) { return std::string(s); })
                               : std::nullopt);
    m_collapse.set_visible(!design);
    m_designInspector.header().set_visible(design);
    m_designInspector.set_visible(design);
    // A story and a local component have no frame of their own to size here.
    if (design) m_designInspector.show(*item, !story && !localComponent);
    // HTML frames and design pages other than local components have no story to edit.
    bool showsStory =
        !item || story || std::holds_alternative<WebPageContent>(item->content) || localComponent;
    if (m_storyInspector) m_storyInspector->set_visible(showsStory);
}

} // namespace morvex
