#include "app/InspectorColumn.h"

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasNodeAccessors.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewPageQueries.h"
#include "preview/PreviewServers.h"

namespace morvex {

namespace {

std::string describeContent(const CanvasNode& node) {
    if (const auto* story = std::get_if<StoryArtboardContent>(&node.content))
        return "Story " + story->storyID + "\n" + story->baseURL;
    if (const auto* page = std::get_if<WebPageContent>(&node.content)) return "Web page\n" + page->url;
    if (std::holds_alternative<HTMLArtboardContent>(node.content)) return "HTML frame";
    if (const auto* design = std::get_if<LiveDesignPageContent>(&node.content))
        return "Design page " + design->slug;
    return {};
}

// The canvas reads a story's controls from the live page of the item's preview.
void readStoryControlsFromPreview(CanvasFrameView& view, const std::string& storyID,
                                  std::function<void(Result<nlohmann::json>)> done) {
    auto* preview = dynamic_cast<PreviewFrameView*>(&view);
    if (!preview) return done(fail("The preview is not live yet.", StoryControlsReader::kNotMountedCode));
    PreviewPageQueries::readStoryControls(preview->core(), storyID, std::move(done));
}

} // namespace

InspectorColumn::InspectorColumn(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_store(store),
      m_collapse("Collapse inspector", "sidebar.trailing", [this] { m_store.showInspector(false); }),
      m_previewServers(store, PreviewServers::shared()) {
    set_name("inspector-column");
    set_vexpand(true);
    m_header.actions().append(m_collapse);
    for (auto* label : {&m_title, &m_detail}) {
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_margin_start(14);
        label->set_margin_end(14);
        label->set_selectable(label == &m_detail);
    }
    m_title.add_css_class("inspector-selection-title");
    m_title.set_margin_top(14);
    m_detail.add_css_class("inspector-selection-detail");
    m_detail.set_margin_top(6);
    m_panel.sections().append(m_title);
    m_panel.sections().append(m_detail);
    // FIXME: CanvasViewClient could hand out its controls reader; until then
    // only the real canvas view (not a stand-in) has one.
    if (auto* canvas = dynamic_cast<CanvasView*>(&store.canvasView())) {
        canvas->core().setStoryControlsPageReader(readStoryControlsFromPreview);
        m_storyInspector = std::make_unique<StoryInspectorView>(store, canvas->core().storyControlsCache());
        m_storyInspector->set_margin_top(14);
        m_panel.sections().append(*m_storyInspector);
    }
    m_previewServers.set_margin_top(14);
    m_panel.sections().append(m_previewServers);
    m_panel.set_vexpand(true);
    append(m_panel);
    m_subscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::selectedItemID || field == AppStore::Published::revision) follow();
    });
    follow();
}

void InspectorColumn::follow() {
    auto item = m_store.selectedItem();
    m_title.set_text(item ? item->title : "Nothing selected");
    m_detail.set_text(item ? describeContent(*item) : "Select a frame on the canvas to see what it shows.");
    m_previewServers.set_visible(!item);
}

} // namespace morvex
