#include "inspector/InspectorFontPicker.h"

#include "tests/design/FontFixture.h"
#include "tests/inspector/KitWindow.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <gtkmm/label.h>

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

std::string familyOf(Gtk::Label& label) {
    PangoAttrList* attributes = gtk_label_get_attributes(label.gobj());
    std::string found;
    if (!attributes) return found;
    GSList* list = pango_attr_list_get_attributes(attributes);
    for (GSList* item = list; item; item = item->next) {
        auto* attribute = static_cast<PangoAttribute*>(item->data);
        if (attribute->klass->type == PANGO_ATTR_FAMILY)
            found = reinterpret_cast<PangoAttrString*>(attribute)->value;
        pango_attribute_destroy(attribute);
    }
    g_slist_free(list);
    return found;
}

// The catalogue's fonts come right after the system font, each drawn in its
// preview face with its category beside it; choosing one from the search
// applies its quoted family with the generic family after it.
TEST_F(InspectorFontPickerTest, ListsTheCatalogFontsInTheirOwnFaceAndAppliesTheChosenOne) {
    TempHome home;
    FontFixture fixture(home.root() / "BundledFonts");
    fonts::BundledFontCatalog catalog(fixture.folder);
    std::vector<std::string> applied;
    InspectorFontPicker picker(
        "Georgia", [&](const std::string& value) { applied.push_back(value); }, catalog);
    show(picker);
    bool loaded = false;
    InspectorFontPicker::whenInstalledFamiliesLoaded([&] { loaded = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }));

    const auto& options = picker.menu().filtered();
    ASSERT_GE(options.size(), 2u);
    EXPECT_EQ(options[1], (InspectorOption{"\"Fixture Sans\", sans-serif", "Fixture Sans · Sans"}));
    EXPECT_EQ(
        std::ranges::count_if(
            options, [](const InspectorOption& option) { return option.title.starts_with("Fixture Sans"); }),
        1);

    // The tests share one display, and another test's window taking the
    // focus closes the popover, as it would for a person: it is opened again.
    bool pressed = false;
    for (int attempt = 0; attempt < 3 && !pressed; ++attempt) {
        if (!picker.menu().presented()) {
            ASSERT_TRUE(press(picker.menu().face()));
            ASSERT_TRUE(runMainLoopUntil([&] { return picker.menu().presented(); }));
        }
        picker.menu().setQuery("fixture");
        settle();
        ASSERT_EQ(picker.menu().filtered().size(), 1u);
        Gtk::Label* name = findLabel(picker.menu().list(), "Fixture Sans");
        ASSERT_TRUE(name) << "the entry's row is built";
        EXPECT_EQ(familyOf(*name), catalog.previewName(*catalog.font("Fixture Sans")));
        EXPECT_TRUE(findLabel(picker.menu().list(), "Sans"));

        auto* row = dynamic_cast<Gtk::Button*>(name->get_ancestor(GTK_TYPE_BUTTON));
        ASSERT_TRUE(row);
        pressed = press(*row);
    }
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(runMainLoopUntil([&] { return !applied.empty(); }));
    EXPECT_EQ(applied, std::vector<std::string>{"\"Fixture Sans\", sans-serif"});
    // The value it applied names that same entry when the list opens again.
    picker.setValue("'fixture sans'");
    picker.menu().open();
    EXPECT_EQ(picker.menu().highlighted(), applied.front());
}

} // namespace
} // namespace morvex::test
