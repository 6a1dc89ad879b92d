/*
 * Checks the table that maps symbol names to desktop icon names, from both sides. The table itself
 * is walked to see that its icons exist in the installed Adwaita theme and that no symbol occurs
 * twice. Then symbolIconName is asked for a fixed list of names that must resolve and for a few
 * that must not. Only the theme check depends on the machine.
 */
#include "platform/SymbolIcons.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace morvex {
namespace {

const std::filesystem::path kAdwaita = "/usr/share/icons/Adwaita";

// An icon name resolves when the theme has a scalable drawing or a rendered
// symbolic picture of it in any context folder.
bool adwaitaHasIcon(std::string_view icon) {
    // Each call walks the whole theme until a match turns up. The full file name is compared, so
    // "go-up" is not satisfied by "go-up-symbolic.svg".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kAdwaita)) {
        if (!entry.is_regular_file()) continue;
        std::string file = entry.path().filename().string();
        if (file == std::string(icon) + ".svg" || file == std::string(icon) + ".symbolic.png") return true;
    }
    return false;
}

TEST(SymbolIcons, EveryMappedIconExistsInTheDesktopTheme) {
    // Without the folder the directory iterator would throw, so a machine lacking the theme skips
    // the test instead of failing it.
    if (!std::filesystem::is_directory(kAdwaita)) GTEST_SKIP() << "no Adwaita icon theme on this machine";
    for (const SymbolIcon& entry : symbolIcons()) {
        SCOPED_TRACE(std::string(entry.symbol));
        EXPECT_TRUE(adwaitaHasIcon(entry.icon)) << entry.icon << " is not an Adwaita icon";
    }
}

TEST(SymbolIcons, EachSymbolIsListedOnce) {
    std::set<std::string_view> seen;
    for (const SymbolIcon& entry : symbolIcons())
        EXPECT_TRUE(seen.insert(entry.symbol).second) << entry.symbol << " is listed twice";
}

// The symbols canvas items, preview notices, the control kit and the library
// sidebar ask for; each must draw something.
TEST(SymbolIcons, SymbolsTheApplicationShowsHaveIcons) {
    // A symbol newly used in the interface belongs in this list, or its missing icon goes
    // unnoticed here.
    for (std::string_view symbol : {
             "textformat",
             "square",
             "photo",
             "circle.grid.cross",
             "square.dashed",
             "circle.dashed",
             "viewfinder",
             "wifi.slash",
             "network.slash",
             "clock",
             "arrow.triangle.2.circlepath",
             "link",
             "questionmark.circle",
             "folder.badge.questionmark",
             "wrench.and.screwdriver",
             "exclamationmark.triangle",
             "play.circle",
             "stop.fill",
             "arrow.clockwise",
             "lock.fill",
             "arrow.uturn.backward",
             "xmark.circle.fill",
             "line.3.horizontal.decrease.circle",
             "sidebar.leading",
             "sidebar.trailing",
             "chevron.down",
             "chevron.right",
             "magnifyingglass",
             "square.grid.2x2",
             "bookmark.fill",
             "plus",
             "exclamationmark.triangle.fill",
             "ellipsis",
             "checkmark",
             "square.on.square",
             "line.3.horizontal.decrease",
             "arrow.triangle.branch",
             "xmark",
             "trash",
             "doc.on.doc",
             "safari",
             "play.fill",
             "mic",
             "waveform",
         }) {
        auto icon = symbolIconName(symbol);
        // Has to be an ASSERT, because the next line dereferences the icon; the first symbol
        // without one therefore ends the test.
        ASSERT_TRUE(icon.has_value()) << symbol;
        // Toolkits recolour icons with the "-symbolic" suffix to suit the text around them, which
        // a full-colour icon would not follow.
        EXPECT_TRUE(icon->ends_with("-symbolic")) << symbol << " maps to a full-colour icon";
    }
}

TEST(SymbolIcons, UnknownOrNearMissNamesHaveNoIcon) {
    // The lookup is exact: a prefix, a capital letter or a trailing blank is enough to miss.
    for (std::string_view symbol : {"", "chevron", "Chevron.down", "chevron.down ", "made.up.symbol"})
        EXPECT_FALSE(symbolIconName(symbol).has_value()) << "'" << symbol << "'";
}

} // namespace
} // namespace morvex
