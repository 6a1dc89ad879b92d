#include "canvas/StillAccessibility.h"

#include "canvas/CanvasThumbnailView.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PixelStill.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

// What a screen reader is told of one stand-in, and where it lies in the
// canvas (widget coordinates, rounded to whole points).
struct Presented {
    std::string label;
    int x = 0, y = 0, width = 0, height = 0;

    friend bool operator<(const Presented& a, const Presented& b) {
        return std::tie(a.label, a.x, a.y, a.width, a.height) <
               std::tie(b.label, b.x, b.y, b.width, b.height);
    }
    friend bool operator==(const Presented&, const Presented&) = default;
};

std::ostream& operator<<(std::ostream& out, const Presented& presented) {
    return out << presented.label << " at " << presented.x << "," << presented.y << " " << presented.width
               << "x" << presented.height;
}

bool hasLabel(GtkWidget* widget, const std::string& label) {
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                        label.c_str());
    g_free(mismatch);
    return mismatch == nullptr;
}

Presented presented(const std::string& label, const CanvasRect& rect) {
    return {label, static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
            static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height))};
}

class StillAccessibilityTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        m_window = std::make_unique<CanvasWindow>();
        ASSERT_TRUE(m_window->waitUntilShown()) << "the canvas window was never shown";
    }

    CanvasView& canvas() { return m_window->canvas(); }
    // 40 rows of 50 HTML frames, 200 by 120 points, the first row at y = 0 and the next ones above it.
    void addTwoThousandItemGrid() {
        ChangeBatch batch(model());
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 50; ++column)
                model().add(CanvasNode::make("Item " + std::to_string(row * 50 + column), column * 220.0,
                                             -row * 140.0, 200, 120,
                                             HTMLArtboardContent{"<main></main>", false, {}}),
                            false);
    }
    Uuid itemTitled(const std::string& title) {
        for (const auto& item : model().items())
            if (item.title == title) return item.id;
        ADD_FAILURE() << "no item " << title;
        return Uuid();
    }
    // Pans 40 wheel steps to the right and back, running `step` with the
    // number of window layouts each one cost. Every layout of a window asks
    // an X server for the monitor's work area, round trips each time; moving
    // what the canvas draws needs none.
    void panToAndFro(const std::function<void(int layouts)>& step) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window->window().gobj()));
        int layouts = 0;
        gulong handler = g_signal_connect(
            surface, "compute-size",
            G_CALLBACK(+[](GdkToplevel*, GdkToplevelSize*, int* count) { ++*count; }), &layouts);
        for (int index = 0; index < 40; ++index) {
            int before = layouts;
            ScrollInput scroll;
            scroll.dx = index < 20 ? -30 : 30;
            scroll.dy = -9;
            core().scrollWheel(scroll);
            ASSERT_TRUE(m_window->waitForFrame());
            step(layouts - before);
        }
        g_signal_handler_disconnect(surface, handler);
    }
    CanvasViewCore& core() { return canvas().core(); }
    CanvasModel& model() { return m_window->model(); }

    // HTML frames of 1000 × 600 points in a row, 1250 points apart.
    std::vector<Uuid> addRow(int count) {
        std::vector<Uuid> ids;
        ChangeBatch batch(model());
        for (int index = 0; index < count; ++index)
            ids.push_back(
                *model().add(CanvasNode::make("Frame " + std::to_string(index), index * 1250.0, 0, 1000, 600,
                                              HTMLArtboardContent{"<main></main>", false, {}}),
                             false));
        return ids;
    }

    // Below a quarter of their size, frames this small on screen are not
    // worth a live page: every one shows its still.
    void look(CanvasCamera camera) {
        core().setCamera(camera);
        canvas().reload();
    }

    // Waits until the stand-ins show what the canvas shows, which happens
    // at the first layout after a change; false when they never do.
    [[nodiscard]] bool standInsSettle() {
        return runMainLoopUntil([&] { return presentedStandIns() == stillsOnScreen(); },
                                std::chrono::seconds(5));
    }

    // The stand-ins a screen reader is shown; spare ones wait hidden from it.
    std::vector<GtkWidget*> standIns() {
        std::vector<GtkWidget*> found;
        for (auto* child = canvas().get_first_child(); child; child = child->get_next_sibling())
            if (StillAccessibility::isStandIn(*child) && !isHiddenFromReaders(child->gobj()))
                found.push_back(child->gobj());
        return found;
    }

    static bool isHiddenFromReaders(GtkWidget* widget) {
        char* mismatch =
            gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
        g_free(mismatch);
        return mismatch == nullptr;
    }

    // Every stand-in by the item title it is labelled with and where it lies.
    std::vector<Presented> presentedStandIns() {
        std::map<std::string, bool> titles;
        for (const auto& item : model().items())
            titles[item.title] = true;
        std::vector<Presented> result;
        for (auto* widget : standIns()) {
            graphene_rect_t bounds;
            EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(canvas().gobj()), &bounds));
            std::string label = "(no item title)";
            for (const auto& [title, unused] : titles)
                if (hasLabel(widget, title)) label = title;
            result.push_back(
                presented(label, {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height}));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    // The stills the canvas shows now, worked out from the core's own state.
    std::vector<Presented> stillsOnScreen() {
        double height = canvas().get_height();
        CanvasRect visible{0, 0, static_cast<double>(canvas().get_width()), height};
        std::vector<Presented> result;
        for (const auto& item : model().items()) {
            auto still = core().thumbnails().find(item.id);
            if (still == core().thumbnails().end() || still->second->isHidden() ||
                !canvas().surface().containsSubview(*still->second))
                continue;
            const CanvasRect& frame = still->second->frame();
            CanvasRect placement{frame.x, height - frame.y - frame.height, frame.width, frame.height};
            if (intersects(placement, visible)) result.push_back(presented(item.title, placement));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    std::unique_ptr<CanvasWindow> m_window;
};

TEST_F(StillAccessibilityTest, StandInsMatchTheStillsOnScreenAcrossAPan) {
    addRow(40);
    look({0.2, {40, 300}});
    ASSERT_TRUE(standInsSettle()) << testing::PrintToString(presentedStandIns()) << " against "
                                  << testing::PrintToString(stillsOnScreen());
    auto before = stillsOnScreen();
    // A few of them run live a moment for a capture; the rest show stills.
    ASSERT_GE(before.size(), 2u);
    for (auto* widget : standIns()) {
        EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_ROLE_BUTTON));
        char* mismatch = gtk_test_accessible_check_property(
            GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, StillAccessibility::kHelpText);
        EXPECT_EQ(mismatch, nullptr) << mismatch;
        g_free(mismatch);
        EXPECT_FALSE(gtk_widget_get_can_target(widget)) << "presses belong to the still beneath";
        EXPECT_FALSE(gtk_widget_get_focusable(widget));
    }

    // Half-way along the row other frames are on screen, some only in part.
    look({0.2, {-4510, 300}});
    ASSERT_TRUE(standInsSettle()) << testing::PrintToString(presentedStandIns()) << " against "
                                  << testing::PrintToString(stillsOnScreen());
    auto after = stillsOnScreen();
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after, before);

    // Past the row's end no stand-in is left behind.
    look({0.2, {-20000, 300}});
    EXPECT_TRUE(runMainLoopUntil([&] { return standIns().empty(); }, std::chrono::seconds(5)));
}

TEST_F(StillAccessibilityTest, RenamingAnItemRelabelsItsStandIn) {
    addRow(6);
    look({0.2, {40, 300}});
    ASSERT_TRUE(standInsSettle());
    auto shown = presentedStandIns();
    ASSERT_FALSE(shown.empty());

    model().updateTitle(itemTitled(shown.back().label), "Checkout");
    ASSERT_TRUE(standInsSettle());
    shown = presentedStandIns();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Presented& p) {
        return p.label == "Checkout";
    })) << testing::PrintToString(shown);
}

TEST_F(StillAccessibilityTest, PressingAStandInActivatesItsStillAndARetiredOneReachesNothing) {
    addRow(6);
    look({0.2, {40, 300}});
    ASSERT_TRUE(standInsSettle());
    auto shown = presentedStandIns();
    ASSERT_GE(shown.size(), 2u);
    auto standInLabelled = [&](const std::string& label) -> GtkWidget* {
        for (auto* widget : standIns())
            if (hasLabel(widget, label)) return GTK_WIDGET(g_object_ref(widget));
        return nullptr;
    };
    Uuid firstID = itemTitled(shown[0].label), secondID = itemTitled(shown[1].label);
    GtkWidget* first = standInLabelled(shown[0].label);
    GtkWidget* second = standInLabelled(shown[1].label);
    ASSERT_TRUE(first && second);

    // The action a screen reader runs presses the still beneath.
    int secondPresses = 0;
    core().thumbnails().at(secondID)->onActivate = [&] { ++secondPresses; };
    EXPECT_TRUE(gtk_widget_activate_action(second, StillAccessibility::kPressAction, nullptr));
    EXPECT_EQ(secondPresses, 1);

    // The canvas's own callback selects the item, which then runs live:
    // its still hides and the stand-in goes with it.
    EXPECT_TRUE(gtk_widget_activate(first));
    EXPECT_EQ(core().selectedNodeIDs(), std::set<Uuid>{firstID});
    int firstPresses = 0;
    core().thumbnails().at(firstID)->onActivate = [&] { ++firstPresses; };
    ASSERT_TRUE(standInsSettle());
    EXPECT_TRUE(gtk_widget_get_parent(first) == nullptr || isHiddenFromReaders(first));
    // A screen reader holding on to it presses nothing.
    gtk_widget_activate(first);
    EXPECT_EQ(firstPresses, 0);

    g_object_unref(first);
    g_object_unref(second);
}

TEST_F(StillAccessibilityTest, AZoomedOutCanvasOfTwoThousandItemsKeepsFewStandIns) {
    addTwoThousandItemGrid();
    look({kMinimumZoom, {20, 780}});
    ASSERT_TRUE(runMainLoopUntil([&] { return standIns().size() == StillAccessibility::kMaximumCount; },
                                 std::chrono::seconds(5)));

    auto onScreen = stillsOnScreen();
    ASSERT_GT(onScreen.size(), StillAccessibility::kMaximumCount) << "most of the grid shows as stills";
    for (const auto& standIn : presentedStandIns())
        EXPECT_TRUE(std::binary_search(onScreen.begin(), onScreen.end(), standIn))
            << standIn << " is no still on screen";

    // Near the grid's last corner only a few items show, each with its own stand-in.
    look({0.2, {-2056, 1800}});
    EXPECT_TRUE(standInsSettle());
    EXPECT_LT(standIns().size(), StillAccessibility::kMaximumCount);
}

TEST_F(StillAccessibilityTest, PanningOverStillsLaysTheWindowOutNoMore) {
    addTwoThousandItemGrid();
    // More stills show than get stand-ins, at every step of the pan. With a
    // picture each, no item needs a view of its own to draw one.
    look({0.15, {20, 780}});
    // A pass makes the first thousand at once, the rest over the next turns.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().thumbnails().size() == 2000; }));
    std::vector<std::uint8_t> grey(200 * 120 * 4, 200);
    for (const auto& [id, still] : core().thumbnails())
        still->setImage(stillFromPixels(200, 120, grey));
    canvas().scheduleThumbnailReconcile();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return core().artboards().empty() && standIns().size() == StillAccessibility::kMaximumCount; },
        std::chrono::seconds(10)));
    ASSERT_TRUE(m_window->waitForFrame());

    // An item view mounted on the way may be laid out: those steps are not counted.
    int counted = 0, laidOut = 0;
    panToAndFro([&](int layouts) {
        if (!core().artboards().empty()) return;
        ++counted;
        laidOut += layouts;
    });
    ASSERT_GT(counted, 0);
    EXPECT_EQ(laidOut, 0) << "over " << counted << " steps";
    // And the stand-ins still follow the stills.
    auto onScreen = stillsOnScreen();
    auto shown = presentedStandIns();
    EXPECT_EQ(shown.size(), StillAccessibility::kMaximumCount);
    for (const auto& standIn : shown)
        EXPECT_TRUE(std::binary_search(onScreen.begin(), onScreen.end(), standIn))
            << standIn << " is no still on screen";
}

TEST_F(StillAccessibilityTest, PanningOverItemViewsLaysTheWindowOutNoMore) {
    addRow(3);
    // Two frames show live at half their size, the third lies beyond the right edge.
    look({0.5, {20, 200}});
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().size() >= 2; }, std::chrono::seconds(10)));
    ASSERT_TRUE(m_window->waitForFrame());

    // Steps that mount or unmount an item view may lay it out: those are not counted.
    std::set<Uuid> mounted;
    auto mountedNow = [&] {
        std::set<Uuid> ids;
        for (const auto& [id, view] : core().artboards())
            ids.insert(id);
        return ids;
    };
    mounted = mountedNow();
    int counted = 0, laidOut = 0;
    panToAndFro([&](int layouts) {
        std::set<Uuid> now = mountedNow();
        if (std::exchange(mounted, now) != now) return;
        ++counted;
        laidOut += layouts;
    });
    ASSERT_GT(counted, 0);
    EXPECT_EQ(laidOut, 0) << "over " << counted << " steps";
    // And every item view on screen lies where its item does; one off
    // screen may keep its old place.
    CanvasRect visible{0, 0, static_cast<double>(canvas().get_width()),
                       static_cast<double>(canvas().get_height())};
    for (const auto& [id, view] : core().artboards()) {
        if (!intersects(view->frame(), visible)) continue;
        auto* widget = dynamic_cast<Gtk::Widget*>(view.get());
        ASSERT_NE(widget, nullptr);
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(widget->gobj(), canvas().gobj(), &bounds));
        CanvasRect frame = view->frame();
        EXPECT_NEAR(bounds.origin.x, frame.x, 1) << id.toString();
        EXPECT_NEAR(bounds.origin.y, canvas().get_height() - frame.y - frame.height, 1) << id.toString();
    }
}

} // namespace
} // namespace morvex::test
