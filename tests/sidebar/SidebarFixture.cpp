/*
 * Puts a sidebar widget over a real model and store in a GTK window of its own and drives it for
 * the tests. SetUp() makes the store, show() builds the widget on it, and settle() brings the
 * widget up to date after a change, so a test that alters the store calls settle() before reading
 * the widgets. The text and button lookups skip unmapped matches, so what they find depends on the
 * tab that is open.
 */
#include "tests/sidebar/SidebarFixture.h"

#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <cstdio>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex::test {

// The number is padded to three digits, so index 7 gives the ID "long-C007--story" and the title
// "Long/C007", and names up to C999 sort as text in numeric order. A count of zero gives an index
// without entries.
std::string manyComponentsIndex(int count) {
    std::vector<IndexEntry> entries;
    for (int index = 0; index < count; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "C%03d", index);
        entries.push_back({.id = "long-" + std::string(name) + "--story",
                           .title = "Long/" + std::string(name),
                           .name = "Story " + std::string(name)});
    }
    return indexJson(entries);
}

void SidebarTest::SetUp() {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = queue,
        .workspaceService = workspaceService,
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
}

// The sidebar goes first, while its window and the store it was built on still exist. Both
// pointers are null in a test that never called show(), and resetting those does nothing.
void SidebarTest::TearDown() {
    sidebar.reset();
    window.reset();
}

void SidebarTest::show() {
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(285, 900);
    sidebar = std::make_unique<StoriesSidebarView>(*store);
    window->set_child(*sidebar);
    window->present();
    // A widget can be mapped before it has been given a size, so both are waited for. A failed
    // assertion here leaves only show(), and the calling test goes on.
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->get_mapped() && sidebar->get_height() > 0; }));
    settle();
}

// Needs show() first, as it dereferences the sidebar. Pending events are handled before the
// sidebar compares itself with the store, the paint then creates the row widgets, and the second
// drain handles what that paint queued.
void SidebarTest::settle() {
    auto context = Glib::MainContext::get_default();
    while (context->pending())
        context->iteration(false);
    sidebar->presentIfChanged();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(sidebar->gobj())));
    while (context->pending())
        context->iteration(false);
}

void SidebarTest::connectProject(const std::string& storybookURL) {
    // A project of its own, so no cached index or baseline of another test applies.
    model.connectWorkspace(WorkspaceConnection{
        "project", "/nonexistent/" + Uuid::random().toString(), std::nullopt, ".", storybookURL, {}});
}

// A refused item marks the test as failed but does not stop it: the caller gets a default Uuid.
Uuid SidebarTest::addItem(CanvasNode item) {
    auto id = model.add(std::move(item), false);
    EXPECT_TRUE(id.has_value());
    return id.value_or(Uuid());
}

void SidebarTest::selectTab(LibrarySidebarTab tab) {
    // The enum's value serves as the tab's position, so the order of LibrarySidebarTab must match
    // the order of the tabs.
    click(sidebar->tabs().tab(static_cast<std::size_t>(tab)));
    settle();
}

std::vector<std::string> SidebarTest::shownTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    for (auto* label : widgets<Gtk::Label>(root, [](Gtk::Label& label) { return label.get_mapped(); }))
        texts.emplace_back(label->get_text());
    return texts;
}

// Compares whole texts: "2 on" does not find a label reading "2 on canvas".
bool SidebarTest::shows(Gtk::Widget& root, const std::string& text) {
    return std::ranges::count(shownTexts(root), text) > 0;
}

// The tooltip is tried before the labels inside the button, and the first match in tree order wins
// when several buttons fit.
Gtk::Button* SidebarTest::shownButton(Gtk::Widget& root, const std::string& text) {
    auto found = widgets<Gtk::Button>(root, [&](Gtk::Button& button) {
        if (!button.get_mapped()) return false;
        if (std::string(button.get_tooltip_text()) == text) return true;
        return std::ranges::any_of(widgets<Gtk::Label>(button),
                                   [&](Gtk::Label* label) { return std::string(label->get_text()) == text; });
    });
    return found.empty() ? nullptr : found.front();
}

} // namespace morvex::test
