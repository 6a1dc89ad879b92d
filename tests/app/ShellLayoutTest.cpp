/*
 * Checks where the shell puts its tool palette and command bar button for given shell sizes and
 * panel widths.
 */
#include "app/ShellLayout.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

constexpr int kPanel = 285;

TEST(ShellLayoutTest, ThePaletteIsCentredOverTheCanvasBetweenThePanels) {
    struct Case {
        const char* name;
        ShellCover cover;
        int x;
    };
    // A palette 300 wide and 60 high in shells 900 high.
    for (const auto& [name, cover, x] : std::vector<Case>{
             {"both hidden", {1400, 900, 0, 0}, 550},
             {"both shown", {1400, 900, kPanel, kPanel}, 550},
             {"library shown", {1400, 900, kPanel, 0}, 692},
             {"inspector shown", {1400, 900, 0, kPanel}, 407},
             {"library half way in", {1400, 900, 142, 0}, 621},
             {"canvas narrower than the palette", {720, 900, kPanel, kPanel}, 210},
             {"shell narrower than the palette", {250, 900, 0, kPanel}, 0},
             {"the trailing edge keeps it in", {500, 900, kPanel, 0}, 200},
         }) {
        SCOPED_TRACE(name);
        // With the library shown, the canvas is 1115 wide: 285 + (1115 - 300) / 2 gives 692,
        // rounded down. In the 500-wide shell the centred 242 is held back to 500 - 300 = 200.
        EXPECT_EQ(toolPalettePlacement(cover, 300, 60), (ShellPlacement{x, 820, 300, 60}));
    }
}

TEST(ShellLayoutTest, TheCommandBarButtonKeepsFourteenFromTheInspectorOrTheEdge) {
    // 1400 - 14 - 50 = 1336, and 900 - 14 - 26 = 860; the library on the other side has no effect.
    EXPECT_EQ(commandBarButtonPlacement({1400, 900, kPanel, 0}, 50, 26), (ShellPlacement{1336, 860, 50, 26}));
    EXPECT_EQ(commandBarButtonPlacement({1400, 900, 0, kPanel}, 50, 26),
              (ShellPlacement{1400 - 299 - 50, 860, 50, 26}));
}

} // namespace
} // namespace morvex::test
