#include "inspector/InspectorFontPicker.h"

#include "tests/inspector/KitWindow.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>

namespace morvex::test {
namespace {

bool listsFamily(InspectorFontPicker& picker, const std::string& family) {
    const auto& options = picker.menu().filtered();
    return std::ranges::any_of(
        options, [&](const InspectorOption& option) { return option.title == family + " · Installed"; });
}

using InspectorFontPickerTest = KitWindowTest;

// The first picker of the process is made before fontconfig has answered:
// it shows at once, and the installed families join its list when the
// worker delivers them, never holding up the main loop meanwhile.
TEST_F(InspectorFontPickerTest, InstalledFamiliesJoinAPickerMadeBeforeTheyWereRead) {
    ASSERT_FALSE(InspectorFontPicker::installedFamiliesLoaded())
        << "nothing else in this process reads the families";
    InspectorFontPicker picker("Arial", [](const std::string&) {});
    EXPECT_FALSE(listsFamily(picker, "DejaVu Sans")) << "read on the main thread";
    EXPECT_FALSE(picker.menu().filtered().empty()) << "the system font and catalogue do not wait";
    show(picker);

    bool arrived = false;
    InspectorFontPicker::whenInstalledFamiliesLoaded([&] { arrived = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return arrived; }));
    EXPECT_TRUE(listsFamily(picker, "DejaVu Sans"));

    // Later pickers have them from the start.
    InspectorFontPicker later("Arial", [](const std::string&) {});
    EXPECT_TRUE(listsFamily(later, "DejaVu Sans Mono"));
}

} // namespace
} // namespace morvex::test
