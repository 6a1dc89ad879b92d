/*
 * Shows a local component's dependency notice, origin, name and source files, with buttons that
 * hand their work to the store. The constructor wires everything once; show then fills in the
 * texts, remembers the item's id and sets which source buttons can be pressed. Actions find their
 * target in two ways: the copy buttons use the remembered id, while renaming, resetting and
 * opening files leave it to the store.
 */
#include "inspector/story/StoryLocalComponentSection.h"

#include "document/DesignPageSupport.h"

namespace morvex {

namespace {

InspectorFieldConfig nameFieldConfig(AppStore& store) {
    InspectorFieldConfig config;
    config.label = "Name";
    // Renames the selection, as every setter of this block acts on it.
    config.apply = [&store](const std::string& text) { store.setDesignPageTitle(text); };
    return config;
}

} // namespace

StoryLocalComponentSection::StoryLocalComponentSection(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_name(nameFieldConfig(store)) {
    add_css_class("story-local-component");
    m_dependencyNotice.set_text(
        "Local components keep private source copies, but imports from project files and "
        "installed packages still depend on the current checkout.");
    m_dependencyNotice.set_xalign(0);
    m_dependencyNotice.set_wrap(true);
    m_dependencyNotice.add_css_class("caption");
    m_dependencyNotice.add_css_class("dim-label");
    m_copyIsolation.set_halign(Gtk::Align::START);
    m_copyIsolation.signal_clicked().connect([this] {
        // The id is empty until the first show, and a press before that does nothing. Afterwards
        // the request is for the item last shown.
        if (m_itemID) m_store.copyLocalComponentIsolationRequest(*m_itemID);
    });
    m_dependencies.content().append(m_dependencyNotice);
    m_dependencies.content().append(m_copyIsolation);

    m_origin.set_xalign(0);
    m_origin.add_css_class("monospace");
    m_origin.add_css_class("dim-label");
    m_origin.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_origin.set_selectable(true);
    m_component.content().append(m_origin);
    m_component.content().append(m_name);

    for (auto* button : {&m_localStory, &m_localComponent, &m_copyToHTML, &m_viewOrigin})
        button->add_css_class("story-source-button");
    // Both file buttons expand, so they share the width of the row.
    m_localStory.set_hexpand(true);
    m_localComponent.set_hexpand(true);
    m_localStory.set_tooltip_text("Open this component's own copy of the story's file in its application");
    m_localComponent.set_tooltip_text(
        "Open this component's own copy of the component's file in its application");
    // Both ask for the file again when pressed: it may have gone since.
    m_localStory.signal_clicked().connect([this] { m_store.openLocalSource(false); });
    m_localComponent.signal_clicked().connect([this] { m_store.openLocalSource(true); });
    m_copyToHTML.set_tooltip_text("Place what this component shows as an editable HTML frame");
    m_copyToHTML.signal_clicked().connect([this] {
        // Uses the remembered id too, so the frame copied is the one this block displays.
        if (m_itemID) m_store.copyToHTMLFrame(*m_itemID);
    });
    // Can be pressed only while show has found an origin story id.
    m_viewOrigin.signal_clicked().connect([this] { m_store.openLocalOrigin(); });
    m_files.append(m_localStory);
    m_files.append(m_localComponent);
    m_source.content().append(m_files);
    m_source.content().append(m_copyToHTML);
    m_source.content().append(m_viewOrigin);

    // Both read the selection when pressed: the store's setters act on it.
    m_resetProps.signal_clicked().connect([this] { (void)m_store.setArgs({}); });
    // Passes an empty map, so no global of the component's own is left in what is stored.
    m_useCanvasGlobals.signal_clicked().connect([this] { (void)m_store.setStoryGlobals({}); });
    for (auto* button : {&m_resetProps, &m_useCanvasGlobals}) {
        button->set_halign(Gtk::Align::START);
        m_component.content().append(*button);
    }
    append(m_dependencies);
    append(m_component);
    append(m_source);
}

void StoryLocalComponentSection::show(const CanvasNode& item, const LiveDesignPageContent& page) {
    // Set before anything else is filled in, so the copy buttons and the texts refer to the same
    // item.
    m_itemID = item.id;
    auto origin = designPageOriginStoryID(page);
    // Without a recorded origin the label and its tooltip fall back to the page's own story id, so
    // they still name a story. The origin button below tests the origin itself and is disabled in
    // that case, even though an id is displayed.
    m_origin.set_text(origin.value_or(page.storyID));
    m_origin.set_tooltip_text(origin.value_or(page.storyID));
    m_name.setValue(item.title);
    // False asks for the story's file and true for the component's, matching the flags the buttons
    // pass to openLocalSource. The state is as of this call, so show has to run again for a button
    // to follow a file that appears or goes.
    m_localStory.set_sensitive(m_store.localSourceURL(false).has_value());
    m_localComponent.set_sensitive(m_store.localSourceURL(true).has_value());
    m_viewOrigin.set_sensitive(origin.has_value());
}

} // namespace morvex
