#include "canvas/StillAccessibility.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtk/gtk.h>

namespace morvex::test {
namespace {

using StillAccessibilityStoreUiTest = EmptyCanvasWindowTest;

GtkWidget* standInLabelled(CanvasView& canvas, const std::string& label) {
    for (auto* child = canvas.get_first_child(); child; child = child->get_next_sibling()) {
        if (!StillAccessibility::isStandIn(*child)) continue;
        // GTK returns null when the label matches, and otherwise a description that the caller
        // must free.
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(child->gobj()),
                                                            GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
        g_free(mismatch);
        if (!mismatch) return child->gobj();
    }
    return nullptr;
}

TEST_F(StillAccessibilityStoreUiTest, AScreenReadersPressOnAStillSelectsItsItemInTheStore) {
    model().add(
        CanvasNode::make("Landing", 0, 0, 320, 200, HTMLArtboardContent{"<main>Landing</main>", false, {}}),
        false);
    Uuid pricing = *model().add(
        CanvasNode::make("Pricing", 400, 0, 320, 200, HTMLArtboardContent{"<main>Pricing</main>", false, {}}),
        false);
    // At scale 1 this puts Landing at (250, 300) and Pricing at (650, 300) in the view.
    core().setCamera({1, {250, 300}});
    // What the application does for every tab when it loses the focus: after
    // the grace period nothing runs live and every item shows its still.
    canvas().setApplicationActive(false, std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return standInLabelled(canvas(), "Landing") && standInLabelled(canvas(), "Pricing"); },
        std::chrono::seconds(10)))
        << "both stills on screen have their stand-ins";

    EXPECT_TRUE(gtk_widget_activate_action(standInLabelled(canvas(), "Pricing"),
                                           StillAccessibility::kPressAction, nullptr));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return store().selectedItemID() == pricing; }, std::chrono::seconds(10)));
    EXPECT_EQ(canvas().selectedNodeIDs(), std::set<Uuid>{pricing});
    canvas().setApplicationActive(true, std::chrono::milliseconds(100));
}

} // namespace
} // namespace morvex::test
