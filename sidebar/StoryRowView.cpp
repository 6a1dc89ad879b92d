/*
 * Shows one story of a component with its instance count, an add button, a drag source and a menu.
 * The constructor wires the button and the drag to whatever story the row holds when they are
 * used, while bind() sets that story and rebuilds the menu for it.
 */
#include "sidebar/StoryRowView.h"

#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "sidebar/StoryDragContent.h"
#include "store/AppStore.h"

namespace morvex {

using namespace library_views;

StoryRowView::StoryRowView(AppStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), m_store(store), m_count(store) {
    installStyle();
    add_css_class("library-story-row");

    m_icon = makeSymbolImage("bookmark.fill", 10);
    m_icon->set_size_request(10, -1);
    append(*m_icon);

    m_name = &makeLabel("", {"library-story-name"});
    m_name->set_hexpand(true);
    append(*m_name);
    append(m_count);

    makePlain(m_add);
    m_add.signal_clicked().connect([this] {
        if (const auto* shown = story()) m_store.addStory(*shown);
    });
    m_add.set_child(*makeSymbolImage("plus", 11));
    m_add.add_css_class("library-add");
    m_add.set_valign(Gtk::Align::CENTER);
    append(m_add);

    m_drag = Gtk::DragSource::create();
    m_drag->set_actions(Gdk::DragAction::COPY);
    // Connected ahead of the default handler by the false at the end, so that the content returned
    // here is used. With no story to show, the null result refuses the drag.
    m_drag->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            const auto* shown = story();
            return shown ? storyDragContent(shown->id) : nullptr;
        },
        false);
    add_controller(m_drag);
}

// Empties the name and the instance count only; icon, tooltips and menu keep their state until the
// next bind().
void StoryRowView::clear() {
    m_name->set_text("");
    m_count.setInstances({});
}

void StoryRowView::bind(const LibraryRow& row) {
    m_row = row.component;
    m_storyIndex = row.storyIndex;
    const StoryRef& shown = row.story();

    bool orphaned = row.storyOrphaned();
    setSymbol(*m_icon, orphaned ? "exclamationmark.triangle.fill" : "bookmark.fill", 10);
    // The widget may have shown the other kind of story before. With both classes on it the
    // warning colour would win, as its rule comes later in the stylesheet, and a healthy story
    // would stay orange.
    m_icon->remove_css_class(orphaned ? "library-story-icon" : "library-warning-icon");
    m_icon->add_css_class(orphaned ? "library-warning-icon" : "library-story-icon");

    m_name->set_text(shown.name);
    m_name->set_tooltip_text(shown.name);
    m_count.setInstances(row.storyInstances);
    m_add.set_tooltip_text("Add another instance of " + shown.name);
    setAccessibleLabel(m_add, "Add " + shown.name);

    // Without clearing, every bind would add four more items: twelve after three rows.
    m_menu.clear();
    // Unlike the add button, a menu action keeps its own copy of the row and index, so it acts on
    // the story it was made for even if the widget is bound again. An index outside the stories
    // throws instead of reading past the end.
    auto onStory = [&store = m_store, row = m_row, index = m_storyIndex](auto action) {
        return [&store, row, index, action] { action(store, row->component.stories.at(index)); };
    };
    m_menu.addItem("Add instance",
                   onStory([](AppStore& store, const StoryRef& story) { store.addStory(story); }));
    m_menu.addItem("Open Story File",
                   onStory([](AppStore& store, const StoryRef& story) { store.openStorySource(story); }),
                   shown.importPath.has_value());
    m_menu.addItem("Open Component",
                   onStory([](AppStore& store, const StoryRef& story) { store.openComponentSource(story); }),
                   shown.componentPath.has_value());
    m_menu.addItem("Open in Storybook",
                   onStory([](AppStore& store, const StoryRef& story) { store.openInStorybook(story); }));
}

} // namespace morvex
