#pragma once

#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/StoreTestDoubles.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>
#include <vector>

namespace morvex::test {

inline constexpr const char* kStorybookAddress = "http://127.0.0.1:6006";

// A story artboard served from kStorybookAddress.
inline CanvasNode storyArtboard(const std::string& storyID) {
    return CanvasNode::make(storyID, 0, 0, 100, 100,
                            StoryArtboardContent{kStorybookAddress, storyID, {}, {}, {}});
}

// An index of `count` components of one story each, "Long/C000" on, for a
// list far taller than the window.
std::string manyComponentsIndex(int count);

// A tab's store over a real model, in a presented window beside nothing but
// its library sidebar. The store's own queue runs only when a test says so,
// so no bootstrap or health check reaches for a server.
class SidebarTest : public testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // Builds the sidebar in its window and waits until it is on screen.
    void show();
    // Runs the main loop until the sidebar has caught up with the store and
    // the list has given widgets to the rows on screen.
    void settle();

    void connectProject(const std::string& storybookURL = kStorybookAddress);
    Uuid addItem(CanvasNode item);
    void selectTab(LibrarySidebarTab tab);

    // Every widget under `root` (popovers included) that is a W and passes `accept`.
    template <typename W>
    static std::vector<W*> widgets(Gtk::Widget& root, const std::function<bool(W&)>& accept = {}) {
        std::vector<W*> found;
        collect<W>(root, accept, found);
        return found;
    }
    // The texts of the labels on screen under `root`, in tree order.
    static std::vector<std::string> shownTexts(Gtk::Widget& root);
    static bool shows(Gtk::Widget& root, const std::string& text);
    // What a click does, at once (activating a button waits for its animation).
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    // The button on screen under `root` whose label or tooltip is `text`; null when none.
    static Gtk::Button* shownButton(Gtk::Widget& root, const std::string& text);

    ManualMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::shared_ptr<WorkspaceService> workspaceService = WorkspaceService::create({.queue = queue});
    std::shared_ptr<AppStore> store;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<StoriesSidebarView> sidebar;

  private:
    template <typename W>
    static void collect(Gtk::Widget& widget, const std::function<bool(W&)>& accept, std::vector<W*>& found) {
        if (auto* match = dynamic_cast<W*>(&widget); match && (!accept || accept(*match)))
            found.push_back(match);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            collect<W>(*child, accept, found);
    }
};

} // namespace morvex::test
