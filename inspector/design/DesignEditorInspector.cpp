/*
 * Shows the inspector for one canvas item and routes its edits to the page. show() sets the item,
 * then redraw() picks the panels from the route's latest snapshot: the layer panel for a
 * selection, otherwise the frame and root panels if the caller wants frame properties. Changes in
 * the editor session run redraw() and updateHeader() again, while history changes touch only the
 * header. Both return early while the widget is hidden, so show() has to be called after it
 * becomes visible for the contents to be current.
 */
#include "inspector/design/DesignEditorInspector.h"

#include "document/CanvasNodeAccessors.h"
#include "inspector/InspectorStyle.h"
#include "inspector/values/DesignInspectorReading.h"

#include <pangomm/attrlist.h>

namespace morvex {

DesignEditorInspector::DesignEditorInspector(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_route(store),
      m_undo("Undo", "arrow.uturn.backward", [this] { m_store.undo(); }),
      m_redo("Redo", "arrow.uturn.forward", [this] { m_store.redo(); }),
      m_hide("Hide inspector", "sidebar.trailing", [this] { m_store.showInspector(false); }) {
    InspectorStyle::install();
    add_css_class("design-editor-inspector");
    m_header.append(m_undo);
    m_header.append(m_redo);
    m_header.append(m_hide);

    m_error.set_margin_start(14);
    m_error.set_margin_end(14);
    m_error.set_margin_top(14);
    m_error.set_margin_bottom(14);
    Pango::AttrList attributes;
    // Pango takes the size in units of 1/PANGO_SCALE point, so this is 11 pt.
    auto size = Pango::Attribute::create_attr_size(11 * PANGO_SCALE);
    attributes.insert(size);
    m_errorText.set_attributes(attributes);
    m_errorText.add_css_class(InspectorStyle::kWarningText);
    m_errorText.set_xalign(0);
    m_errorText.set_wrap(true);
    m_error.append(m_errorText);
    m_reconnect.set_halign(Gtk::Align::START);
    m_reconnect.signal_clicked().connect([this] { m_route.send("refresh", {}); });
    m_error.append(m_reconnect);
    // The append order fixes the order from top to bottom; redraw() and show() only switch
    // visibility.
    append(m_error);

    append(m_identity);
    append(m_layerPanel);
    m_frameSection.content().append(m_frameProperties);
    append(m_frameSection);
    append(m_rootPanel);
    m_sourceSection.content().append(m_source);
    append(m_sourceSection);

    // Hovering layers changes the session too, but nothing shown here.
    m_sessionSubscription = m_store.designEditorSession().observe([this](DesignEditorSession::Field field) {
        if (field == DesignEditorSession::Field::hoveredItemID ||
            field == DesignEditorSession::Field::hoveredLayerID)
            return;
        redraw();
        updateHeader();
    });
    m_subscription = m_store.observe([this](AppStore::Published field) {
        // A new history revision can change what undo and redo may do, but none of the panels'
        // values.
        if (field == AppStore::Published::historyRevision) updateHeader();
    });
}

DesignEditorInspector::~DesignEditorInspector() = default;

void DesignEditorInspector::show(const CanvasNode& item, bool showsFrameProperties) {
    // The route must know the item first, since redraw() and updateHeader() read item and snapshot
    // from it.
    m_route.setItem(item);
    m_showsFrameProperties = showsFrameProperties;
    // Story items and local components get no source section, and the source view is then left
    // unfilled.
    bool showsSource = !storyContent(item) && !isLocalComponent(item);
    m_sourceSection.set_visible(showsSource);
    if (showsSource) m_source.show(item);
    redraw();
    updateHeader();
}

void DesignEditorInspector::redraw() {
    const auto& item = m_route.item();
    // A hidden inspector is brought up to date when it is next shown.
    if (!item || !get_visible()) return;
    const auto& error = m_store.designEditorSession().error();
    m_error.set_visible(error.has_value());
    m_errorText.set_text(error.value_or(""));

    // One snapshot serves the whole pass, so identity, layer and root panels agree with each
    // other.
    auto snapshot = m_route.snapshot();
    m_identity.show(*item, snapshot);

    // True only with both a snapshot and a selection in it, which the dereferences below depend
    // on.
    bool selected = snapshot && snapshot->selection;
    m_layerPanel.set_visible(selected);
    if (selected) {
        const auto& selection = *snapshot->selection;
        DesignPropertiesInput input;
        // A loose layer's selection is adapted with data from the canvas item; other selections
        // are passed on unchanged.
        input.selection =
            item->isLooseLayer() ? DesignInspectorReading::looseLayerSelection(selection, *item) : selection;
        input.locked = DesignInspectorReading::selectionLocked(snapshot);
        input.isRoot = false;
        // The ids as they are now: an edit made after the page's selection
        // moved on is dropped by the page.
        input.send = [this, target = selection.id,
                      expected = snapshot->selectedIDs](const std::string& action, const StringMap& values) {
            m_route.send(action, values, target, expected);
        };
        // The session is taken from the store on each pass and travels with the input to the
        // fields that scrub.
        input.scrubSession = m_store.inspectorScrubSession();
        m_layerPanel.show(std::move(input));
    }

    // A selected layer takes precedence over the frame. The root panel further needs root styles
    // in the snapshot, so without a snapshot the frame section can stand alone.
    bool frame = !selected && m_showsFrameProperties;
    m_frameSection.set_visible(frame);
    if (frame) m_frameProperties.show(*item);
    bool root = frame && snapshot && snapshot->rootStyles;
    m_rootPanel.set_visible(root);
    if (root) {
        DesignPropertiesInput input;
        // The root has no selection record, so one is put together here to let the same kind of
        // input describe it.
        input.selection.id = "design-root";
        input.selection.name = item->title;
        input.selection.tag = "div";
        input.selection.styles = *snapshot->rootStyles;
        input.isRoot = true;
        // The root is no layer of the page's selection: only its styles
        // are edited, and without a guard.
        input.send = [this](const std::string& action, const StringMap& values) {
            // Actions other than "styles" are dropped here, and style edits go out under the name
            // "rootStyles".
            if (action == "styles") m_route.send("rootStyles", values);
        };
        input.scrubSession = m_store.inspectorScrubSession();
        m_rootPanel.show(std::move(input));
    }
}

void DesignEditorInspector::updateHeader() {
    if (!get_visible()) return;
    auto snapshot = m_route.snapshot();
    // While text is being edited both buttons stay enabled even if the store has nothing to undo
    // or redo.
    bool editingText = snapshot && snapshot->editingText;
    m_undo.setEnabled(m_store.canUndo() || editingText);
    m_redo.setEnabled(m_store.canRedo() || editingText);
}

} // namespace morvex
