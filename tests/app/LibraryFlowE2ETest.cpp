/*
 * Walks one long scenario through the running application: connect a project, filter and fold the
 * library, place stories by button and by drag, duplicate one from its menu, lose and restart the
 * server, open a story in the browser, reconnect. The steps share one window, store and model, so
 * each depends on the state the one before it left. Widgets and real pointer events supply most of
 * the input, while the results are read from the store and the canvas model. Work finishes on the
 * main loop, so a step that starts something waits on a condition before the next one reads it.
 * The helpers at the top search the widget tree and pick the story nodes out of the model.
 */
#include "app/AppShellView.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/SidebarSection.h"
#include "sidebar/StoriesSidebarView.h"
#include "sidebar/StoryRowView.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/StorybookPortGuard.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both the skip check in SetUp and the project copy in the test body start from this directory.
const fs::path kStorybookPeer = sourcePath("tests/peers/storybook");

// The first visible widget under `root` of type T for which `matches` holds.
template <typename T> T* firstVisibleWidget(Gtk::Widget& root, const std::function<bool(T&)>& matches) {
    // Visible here means the widget's own flag, which says nothing of its parents. Callers that
    // need the widget on screen also test get_mapped().
    if (auto* candidate = dynamic_cast<T*>(&root); candidate && root.get_visible() && matches(*candidate))
        return candidate;
    // Children are searched even when the root itself is hidden or rejected. The walk is depth
    // first in sibling order, so with several matches the one earliest in the tree wins.
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstVisibleWidget<T>(*child, matches)) return found;
    return nullptr;
}

// Looks once and returns null when the button is not there yet. Callers wrap it in a wait when the
// row may still be on its way.
Gtk::Button* buttonWithTooltip(Gtk::Widget& root, const std::string& tooltip) {
    return firstVisibleWidget<Gtk::Button>(root, [&](Gtk::Button& button) {
        return button.get_mapped() && std::string(button.get_tooltip_text()) == tooltip;
    });
}

// Keeps the order of the model's items, which lets the test read back() as the story placed last.
// The nodes are copies, so a result held across a later edit still shows the old values.
std::vector<CanvasNode> storyArtboards(const CanvasModel& model) {
    std::vector<CanvasNode> found;
    for (const auto& item : model.items())
        if (storyContent(item)) found.push_back(item);
    return found;
}

class LibraryFlowE2ETest : public testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so a machine without the installed peer
    // reports a skip and not a failure.
    void SetUp() override {
        if (!fs::exists(kStorybookPeer / "node_modules/.bin/storybook"))
            GTEST_SKIP() << "run tests/peers/install.sh first";
    }

    // Must stay above the browser, whose initializer uses home.root(). Members are built in
    // declaration order and destroyed in reverse.
    TempHome home;
    RecordingBrowser browser{home.root()};
};

TEST_F(LibraryFlowE2ETest, ANewUserConnectsTheirProjectFiltersAndPlacesLiveStories) {
    // The person's project: the peer, with a tag on the button's stories.
    fs::path project = makePeerRepository(kStorybookPeer);
    // Later checks depend on this text. The title and export names give the ids
    // components-button--primary and components-button--secondary, and the action tag is what the
    // tag filter looks for.
    writeText(project / "src/Button.stories.jsx",
              "import { Button } from './Button.jsx';\n\n"
              "export default {\n  title: 'Components/Button',\n  component: Button,\n"
              "  tags: ['action'],\n  args: { label: 'Button', primary: false },\n};\n\n"
              "export const Primary = { args: { primary: true, label: 'Save' } };\n"
              "export const Secondary = {};\n");

    // Morvex keeps the servers it started for the next run; this test\'s goes with it.
    StorybookPortGuard storybookPort(6006);
    // Checked before the application starts, so that the server it connects to is one started in
    // this run. The guard is declared before the application and is therefore destroyed after it.
    ASSERT_TRUE(storybookPort.free()) << "a server left behind";
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_TRUE(tab);
    AppStore& store = tab->store();
    CanvasModel& model = tab->model();
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1400, 900);
    StoriesSidebarView& sidebar = tab->shell().librarySidebar();
    // Waits for the first layout, because the pointer positions further down are computed from
    // real widget sizes.
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.get_mapped() && sidebar.get_width() == 285; }));

    // Components tab of an empty, unconnected canvas: it says how to connect.
    sidebar.tabs().tab(2).activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return store.librarySidebarTab() == LibrarySidebarTab::components; }));
    Gtk::Button* connect = nullptr;
    // The predicate stores the button as it tests for it, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (connect = findButton(sidebar, "Connect your project…")) != nullptr; }));
    saveScreenshot(window, "library-1-new-canvas.png");

    // The folder chooser, then the one question before the project's own command runs.
    connect->activate();
    ASSERT_TRUE(answerFolderPanel(project));
    Gtk::MessageDialog* question = waitForAlert();
    ASSERT_TRUE(question) << "the start command is confirmed before it runs";
    EXPECT_NE(std::string(question->property_text().get_value()).find("Run “"), std::string::npos);
    ASSERT_TRUE(answerAlert(*question, "Run"));
    // The dialogs took the keyboard focus; the person is back at the window, where previews stay live.
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    ASSERT_TRUE(pointer.focusWindow(sidebar));
    ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }));
    // Both halves are needed: the connection must be up and the catalog filled before there is a
    // list to filter. The long limit leaves room for the project's own server to start.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return store.previewHealth() == PreviewHealth::connected && !store.catalog().sections.empty();
        },
        120s))
        << store.catalogMessage();
    // The port and the repository root are read through this workspace later on.
    ASSERT_TRUE(model.workspace());
    ASSERT_TRUE(runMainLoopUntil([&] { return !sidebar.componentList().isEmpty(); }, 60s))
        << store.catalog().sections.size() << " sections, " << store.sections().size() << " shown, tab "
        << int(store.librarySidebarTab()) << ", " << sidebar.presentationCount() << " presentations";
    // The baseline for the filter and fold checks, taken with no filter set and no section folded.
    // It stops being valid once a component is expanded below.
    auto allRows = sidebar.componentList().rows()->get_n_items();
    EXPECT_FALSE(store.catalog().allTags.empty());
    saveScreenshot(window, "library-2-connected.png");

    // Text and tag filters narrow the list.
    sidebar.filterBar().searchField().entry().set_text("card");
    // Only a drop in the row count is awaited, so the test needs no exact number of rows. The
    // store's sections then show which component is left.
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.componentList().rows()->get_n_items() < allRows; }));
    EXPECT_EQ(store.searchText(), "card");
    ASSERT_EQ(store.sections().size(), 1u);
    EXPECT_EQ(store.sections().front().components.front().title, "Layout/Card");
    saveScreenshot(window, "library-3-filtered-by-text.png");
    sidebar.filterBar().clearButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.componentList().rows()->get_n_items() == allRows; }));
    // The tag is set through the store and not by a click, which checks that the list follows a
    // change made outside the filter bar.
    store.toggleIncludedTag("action");
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.componentList().rows()->get_n_items() < allRows; }));
    ASSERT_EQ(store.sections().size(), 1u);
    EXPECT_EQ(store.sections().front().components.front().title, "Components/Button");
    saveScreenshot(window, "library-4-filtered-by-tag.png");
    // The full count has to be back before folding, or a shorter list could not be put down to the
    // fold.
    store.clearFilters();
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.componentList().rows()->get_n_items() == allRows; }));

    // A section's header folds its components away and back.
    auto layoutSection = [&] {
        // Searched again on every call, so no header pointer is kept while the list changes.
        return firstVisibleWidget<SidebarSectionHeader>(sidebar, [](SidebarSectionHeader& header) {
            return header.get_mapped() && showsLabel(header, "Layout");
        });
    };
    auto clickHeader = [&] {
        auto* header = layoutSection();
        // Stops at the first failure: no header means no move, and a failed move means no click.
        // The point lies 12 pixels in from the button's left edge, at half its height.
        return header &&
               pointer.moveTo(*header->headerButton(), 12, header->headerButton()->get_height() / 2.0) &&
               pointer.click();
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return layoutSection() != nullptr; }));
    ASSERT_TRUE(clickHeader());
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.componentList().rows()->get_n_items() < allRows; }));
    EXPECT_FALSE(layoutSection()->isExpanded());
    saveScreenshot(window, "library-4b-section-folded.png");
    ASSERT_TRUE(clickHeader());
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.componentList().rows()->get_n_items() == allRows; }));
    EXPECT_TRUE(layoutSection()->isExpanded());

    // Expand the button's component and add a story by its button: one undo step.
    sidebar.componentList().toggleComponent("Components/Button", false);
    Gtk::Button* add = nullptr;
    // The story rows appear only after the component is expanded, hence the wait.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (add = buttonWithTooltip(sidebar, "Add another instance of Primary")); }));
    add->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return storyArtboards(model).size() == 1; }));
    // The node is copied because the vector it comes from is a temporary that ends with this
    // statement.
    auto added = storyArtboards(model).front();
    EXPECT_EQ(added.title, "Button / Primary");
    EXPECT_EQ(storyContent(added)->storyID, "components-button--primary");
    EXPECT_EQ(store.history().undoActionName(), "Add Story");

    // Dragging the other story onto the canvas places it where it was dropped.
    Gtk::Button* secondaryAdd = buttonWithTooltip(sidebar, "Add another instance of Secondary");
    ASSERT_TRUE(secondaryAdd);
    // The drag starts from the button's parent and not from the button, where a press would belong
    // to the button itself.
    Gtk::Widget& row = *secondaryAdd->get_parent();
    CanvasView& canvas = tab->canvasView();
    // Zoomed out, as a person would to make room; a drop on an artboard goes into its page instead.
    // The reveal of the added story may still be moving the camera.
    auto camera = canvas.core().camera();
    // Each round runs the main loop for 300 ms under a condition that never holds, then compares
    // the camera with the previous reading. Two equal readings in a row count as standing still.
    ASSERT_TRUE(runMainLoopUntil([&] {
        (void)runMainLoopUntil([] { return false; }, 300ms);
        bool still = canvas.core().camera() == camera;
        camera = canvas.core().camera();
        return still;
    }));
    auto zoomedOut = CanvasCamera{0.25, {canvas.get_width() / 2.0, canvas.get_height() / 2.0}};
    canvas.core().setCamera(zoomedOut);
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas.gobj())));
    // Exact equality shows that nothing moved the camera while the frame was painted. The search
    // for a free spot relies on it.
    ASSERT_EQ(canvas.core().camera(), zoomedOut);
    auto worldAt = [&](double x, double y) {
        // Widget y grows downwards while the camera takes y from the bottom edge. In a canvas 800
        // high, y = 740 is passed on as 60.
        return canvas.core().camera().toWorld({x, canvas.get_height() - y});
    };
    std::optional<std::pair<double, double>> spot;
    const auto items = model.items();
    // Scans from the bottom up in steps of 40 and keeps 320 pixels clear on either side. A canvas
    // 1000 wide is tried at x = 320, 360 and so on up to 640. Both loops test for a spot, so the
    // first hit ends them together.
    for (double y = canvas.get_height() - 60; y > 60 && !spot; y -= 40)
        for (double x = 320; x < canvas.get_width() - 320 && !spot; x += 40) {
            auto world = worldAt(x, y);
            bool onItem = std::any_of(items.begin(), items.end(), [&](const CanvasNode& item) {
                // Each item is padded by 20 world units, and by 60 on its high y side. An item at
                // x = 100 with width 200 rules out 80 to 320.
                return world.x >= item.x - 20 && world.x <= item.x + item.width + 20 &&
                       world.y >= item.y - 20 && world.y <= item.y + item.height + 60;
            });
            if (!onItem) spot = std::pair{x, y};
        }
    ASSERT_TRUE(spot) << "the canvas shows no empty spot";
    auto [dropX, dropY] = *spot;
    ASSERT_TRUE(pointer.moveTo(row, 60, row.get_height() / 2.0));
    // The button stays down through all the moves below; the release is what makes the drop.
    ASSERT_TRUE(pointer.press());
    // The drag protocol answers each position through the X server: give every step its turn.
    auto settle = [] { (void)runMainLoopUntil([] { return false; }, 150ms); };
    for (double step : {0.25, 0.5, 0.75, 1.0}) {
        // Goes in a straight line from (150, 60) to the spot. For a spot at (550, 460) the first
        // step is (250, 160), and the last lands exactly on the target.
        ASSERT_TRUE(pointer.moveTo(canvas, 150 + step * (dropX - 150), 60 + step * (dropY - 60)));
        settle();
    }
    ASSERT_TRUE(pointer.release());
    ASSERT_TRUE(runMainLoopUntil([&] { return storyArtboards(model).size() == 2; }, 10s))
        << "the drop placed it";
    auto dropped = storyArtboards(model).back();
    EXPECT_EQ(storyContent(dropped)->storyID, "components-button--secondary");
    // Uses the camera as it is now, so the comparison holds only if the drop left it where it was.
    // The tolerance of 2 is in world units.
    auto expected = worldAt(dropX, dropY);
    EXPECT_NEAR(dropped.x, expected.x, 2);
    EXPECT_NEAR(dropped.y, expected.y, 2);
    EXPECT_EQ(store.history().undoActionName(), "Add Story");
    saveScreenshot(window, "library-5-stories-placed.png");

    store.undo();
    EXPECT_EQ(storyArtboards(model).size(), 1u) << "the drop is one step";
    // The redo also has to bring the node back under the same id, which the lookup of its view
    // below depends on.
    store.redo();
    EXPECT_EQ(storyArtboards(model).size(), 2u);

    // The frame's menu offers what the store carries out, and "Duplicate" does it.
    auto click = [&](Gtk::Widget& widget) {
        // Moving one pixel beside the middle first makes the second move a real motion even if the
        // pointer was already there. A failed assertion leaves only this lambda; the waits after
        // each click are what end the test.
        ASSERT_TRUE(pointer.moveTo(widget, widget.get_width() / 2.0 + 1, widget.get_height() / 2.0));
        ASSERT_TRUE(pointer.moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0));
        ASSERT_TRUE(pointer.click());
    };
    auto views = canvas.core().artboards();
    // Checked first because at() throws for an id that is not in the map.
    ASSERT_TRUE(views.contains(dropped.id));
    auto& frame = dynamic_cast<Gtk::Widget&>(*views.at(dropped.id));
    Gtk::Button* icon = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        return (icon = firstVisibleWidget<Gtk::Button>(frame, [](Gtk::Button& button) {
                    return button.has_css_class("icon") && button.get_mapped();
                }));
    }));
    click(*icon);
    Gtk::PopoverMenu* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        return (menu = firstVisibleWidget<Gtk::PopoverMenu>(
                    frame, [](Gtk::PopoverMenu& m) { return m.get_mapped(); }));
    }));
    std::vector<std::string> entries;
    // The predicate never accepts a label, so the search visits the whole menu and collects the
    // texts in tree order.
    firstVisibleWidget<Gtk::Label>(*menu, [&](Gtk::Label& label) {
        if (label.get_mapped() && !label.get_text().empty()) entries.push_back(label.get_text());
        return false;
    });
    // Compares the complete list, so an extra, missing or reordered entry fails.
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Copy to Local Component", "Copy to HTML Frame",
                                        "Copy link to Component", "Duplicate", "Open in Storybook"}));
    auto* duplicate = firstVisibleWidget<Gtk::Label>(
        *menu, [](Gtk::Label& label) { return label.get_text() == "Duplicate"; });
    ASSERT_TRUE(duplicate);
    click(*duplicate);
    ASSERT_TRUE(runMainLoopUntil([&] { return storyArtboards(model).size() == 3; }));
    EXPECT_EQ(storyArtboards(model).back().title, dropped.title + " Copy");
    EXPECT_EQ(store.history().undoActionName(), "Duplicate");
    // Returns to two stories, the set that the offline checks below go through.
    store.undo();
    EXPECT_EQ(storyArtboards(model).size(), 2u);

    // Storybook goes away: the connection row and the artboards say so; "Start Storybook" brings both back.
    auto port =
        std::stoi(model.workspace()->storybookURL.substr(model.workspace()->storybookURL.rfind(':') + 1));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return window.is_active() && canvas.applicationActivity() == ApplicationActivity::active; }));
    // The port is the number after the last colon of the workspace's address, so an address ending
    // in :6006 gives 6006.
    ASSERT_TRUE(stopStorybookListeningOn(port));
    // Repeats the stop until it reports nothing left to stop, so the health check cannot still
    // reach a server that is shutting down.
    ASSERT_TRUE(runMainLoopUntil([&] { return !stopStorybookListeningOn(port); }, 10s));
    // The health check the application runs every few seconds while it is in front.
    store.checkConnectionHealth([] {});
    ASSERT_TRUE(runMainLoopUntil([&] { return store.previewHealth() == PreviewHealth::offline; }, 60s))
        << AppStore::previewHealthLabel(store.previewHealth()) << ": " << store.catalogMessage()
        << " activity " << int(canvas.applicationActivity()) << " shown " << canvas.isShownInVisibleWindow()
        << " phase " << int(store.catalogLoadPhase()) << " window active " << window.is_active();
    for (const auto& artboard : storyArtboards(model))
        EXPECT_TRUE(store.previewNotice(artboard)) << artboard.title << " shows the offline notice";
    Gtk::Button* start = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (start = findButton(sidebar, "Start Storybook")) != nullptr; }))
        << "the footer offers to start it";
    EXPECT_TRUE(firstVisibleWidget<Gtk::Label>(sidebar, [](Gtk::Label& label) {
        return label.get_mapped() && label.get_text() == "Storybook is offline";
    }));
    saveScreenshot(window, "library-6-offline.png");
    start->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return store.previewHealth() == PreviewHealth::connected; }, 120s))
        << store.catalogMessage();
    // The notices get a wait of their own, since the connection can be back before every artboard
    // has dropped its notice.
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (const auto& artboard : storyArtboards(model))
            if (store.previewNotice(artboard)) return false;
        return true;
    }));
    saveScreenshot(window, "library-7-back.png");

    // A story's menu in the library opens it in the browser the desktop chose.
    Gtk::Widget* primaryRow = buttonWithTooltip(sidebar, "Add another instance of Primary");
    // Climbs from the button to the row around it. Without such a row the loop ends on null, which
    // the assertion below catches.
    while (primaryRow && !dynamic_cast<StoryRowView*>(primaryRow))
        primaryRow = primaryRow->get_parent();
    ASSERT_TRUE(primaryRow);
    auto& storyRow = dynamic_cast<StoryRowView&>(*primaryRow);
    storyRow.contextMenu().popupAt(4, 4);
    // The action is addressed by its position, so adding or moving entries in this menu can make
    // the name point at another one.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(storyRow.gobj()), "row.item3", nullptr))
        << "Open in Storybook";
    ASSERT_TRUE(runMainLoopUntil([&] { return !browser.opened().empty(); }, 20s));
    EXPECT_NE(browser.opened().front().find("path=/story/components-button--primary"), std::string::npos)
        << browser.opened().front();

    // File, "Reconnect Storybook Project…": the folder is asked for again and the project stays connected.
    auto reconnect = std::dynamic_pointer_cast<Gio::SimpleAction>(
        running.app().gtkApplication().lookup_action("reconnect-project"));
    // A missing action, or one of another type, gives null from the cast and fails here before the
    // command is sent.
    ASSERT_TRUE(reconnect && reconnect->get_enabled());
    running.command("reconnect-project");
    ASSERT_TRUE(answerFolderPanel(project));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.previewHealth() == PreviewHealth::connected; }, 120s))
        << store.catalogMessage();
    // Compared as paths, against the folder chosen in both dialogs.
    EXPECT_EQ(fs::path(model.workspace()->repositoryRoot), project);
}

} // namespace
} // namespace morvex::test
