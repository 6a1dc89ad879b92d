/*
 * Wires five buttons to the store and enables them according to the selection. The section keeps
 * no copy of the selected item: handlers and update both ask the store, so the buttons act on
 * whatever is selected at the click. Their enabled state is only as fresh as the last update call,
 * which the owner repeats when the selection or catalog changes.
 */
#include "inspector/story/StorySourceSection.h"

#include "document/CanvasNodeAccessors.h"

namespace morvex {

StorySourceSection::StorySourceSection(AppStore& store)
    : InspectorSection("Source", true, std::nullopt, std::nullopt, {}, 14), m_store(store) {
    for (auto* button : {&m_storyFile, &m_component, &m_storybook, &m_copyToLocalComponent, &m_copyToHTML})
        button->add_css_class("story-source-button");
    m_storyFile.set_hexpand(true);
    m_component.set_hexpand(true);
    m_storyFile.set_tooltip_text("Open the story's file in its application");
    m_component.set_tooltip_text("Open the component's file in its application");
    m_storybook.set_tooltip_text("Open this story in Storybook in the browser");
    m_storyFile.signal_clicked().connect([this] { m_store.openStorySource(); });
    m_component.signal_clicked().connect([this] { m_store.openComponentSource(); });
    m_storybook.signal_clicked().connect([this] { m_store.openInStorybook(); });
    m_copyToLocalComponent.set_tooltip_text("Copy the story's source files into a local component to edit");
    // The copy actions need an explicit id, and the selection may have gone since the last update,
    // so an empty one is ignored.
    m_copyToLocalComponent.signal_clicked().connect([this] {
        if (auto id = m_store.selectedItemID()) m_store.exploreAsDesign(*id);
    });
    m_copyToHTML.set_tooltip_text("Place what the story shows as an editable HTML frame");
    m_copyToHTML.signal_clicked().connect([this] {
        if (auto id = m_store.selectedItemID()) m_store.copyToHTMLFrame(*id);
    });
    m_files.append(m_storyFile);
    m_files.append(m_component);
    content().append(m_files);
    content().append(m_storybook);
    content().append(m_copyToLocalComponent);
    content().append(m_copyToHTML);
    // Sets the enabled state at once, so the buttons are right even before the owner's first
    // update.
    update();
}

void StorySourceSection::update() {
    auto ref = m_store.selectedStoryRef();
    // The two paths are checked separately: a story with a known import path but no component path
    // enables just the first button. Without a selected story reference both are disabled.
    m_storyFile.set_sensitive(ref && ref->importPath);
    m_component.set_sensitive(ref && ref->componentPath);
    auto item = m_store.selectedItem();
    // These three need only a selected item with story content, so they can stay enabled while
    // both file buttons are off.
    bool story = item && storyContent(*item);
    m_storybook.set_sensitive(story);
    m_copyToLocalComponent.set_sensitive(story);
    m_copyToHTML.set_sensitive(story);
}

} // namespace morvex
