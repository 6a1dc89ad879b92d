#include "inspector/story/StoryLocalComponentSection.h"

namespace morvex {

StoryLocalComponentSection::StoryLocalComponentSection(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store) {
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
        if (m_itemID) m_store.copyLocalComponentIsolationRequest(*m_itemID);
    });
    m_dependencies.content().append(m_dependencyNotice);
    m_dependencies.content().append(m_copyIsolation);

    m_origin.set_xalign(0);
    m_origin.add_css_class("monospace");
    m_origin.add_css_class("dim-label");
    m_origin.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_origin.set_selectable(true);
    m_viewOrigin.signal_clicked().connect([this] { m_store.openLocalOrigin(); });
    // Both read the selection when pressed: the store's setters act on it.
    m_resetProps.signal_clicked().connect([this] { (void)m_store.setArgs({}); });
    m_useCanvasGlobals.signal_clicked().connect([this] { (void)m_store.setStoryGlobals({}); });
    for (auto* button : {&m_viewOrigin, &m_resetProps, &m_useCanvasGlobals}) {
        button->set_halign(Gtk::Align::START);
        m_component.content().append(*button);
    }
    m_component.content().prepend(m_origin);
    append(m_dependencies);
    append(m_component);
}

void StoryLocalComponentSection::show(const CanvasNode& item, const LiveDesignPageContent& page) {
    m_itemID = item.id;
    const auto& origin = page.originStoryID ? *page.originStoryID : page.storyID;
    m_origin.set_text(origin);
    m_origin.set_tooltip_text(origin);
    m_viewOrigin.set_sensitive(page.originStoryID.has_value());
}

} // namespace morvex
