/*
 * Checks how a CSS font-family value is matched to a menu entry, and how the menu is put together
 * from the system entry, the catalog and the installed families. An entry's id is itself a
 * font-family value, so the selected id has to be spelled exactly like the option's id. Names are
 * matched without regard to case.
 */
#include "inspector/values/FontFamilies.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

fonts::BundledFont catalogFont(std::string family, std::string category) {
    fonts::BundledFont font;
    font.family = std::move(family);
    font.category = std::move(category);
    return font;
}

// The order here is also the order in which the options list is expected.
const std::vector<fonts::BundledFont> kCatalog{catalogFont("Inter", "Sans"), catalogFont("Lora", "Serif"),
                                               catalogFont("JetBrains Mono", "Mono")};

TEST(FontFamiliesTest, CurrentFamilyAndSelection) {
    struct Case {
        const char* value;
        const char* family;
        const char* id;
    };
    // The first family in the list decides. For "lora" the shown name keeps the case of the value,
    // while the id takes the catalog's spelling and its fallback, so that it equals the menu's id.
    // A family outside the catalog becomes its quoted name alone. Text without a name, such as
    // ",,", is kept as it is.
    for (const Case& test :
         std::initializer_list<Case>{{"-apple-system, BlinkMacSystemFont, sans-serif", "System", "system-ui"},
                                     {"BlinkMacSystemFont", "System", "system-ui"},
                                     {"system-ui, sans-serif", "System", "system-ui"},
                                     {"'Helvetica Neue', Arial", "Helvetica Neue", "\"Helvetica Neue\""},
                                     {"\"lora\", serif", "lora", "\"Lora\", serif"},
                                     {"JetBrains Mono", "JetBrains Mono", "\"JetBrains Mono\", monospace"},
                                     {"", "", "\"\""},
                                     {",,", ",,", "\",,\""}}) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(FontFamilies::currentFamily(test.value), test.family);
        EXPECT_EQ(FontFamilies::selectedID(test.value, kCatalog), test.id);
    }
}

TEST(FontFamiliesTest, OptionsListEachFamilyOnce) {
    // "INTER" differs from the catalog's "Inter" only in case, so it is dropped and the catalog
    // entry stays.
    auto options = FontFamilies::options({"DejaVu Sans", "INTER", "Noto Serif"}, kCatalog);
    std::vector<InspectorOption> expected{{"system-ui", "System"},
                                          {"\"Inter\", sans-serif", "Inter · Sans"},
                                          {"\"Lora\", serif", "Lora · Serif"},
                                          {"\"JetBrains Mono\", monospace", "JetBrains Mono · Mono"},
                                          {"\"DejaVu Sans\"", "DejaVu Sans · Installed"},
                                          {"\"Noto Serif\"", "Noto Serif · Installed"}};
    EXPECT_EQ(options, expected);
}

TEST(FontFamiliesTest, InstalledFamiliesSortLikeFileNamesWithoutHiddenOnes) {
    // Digits are compared as numbers, so 9 comes before 10, and case is ignored, so "arial" comes
    // first. A name that starts with a dot is left out.
    EXPECT_EQ(
        FontFamilies::sortedInstalled({"font 10", ".Hidden UI", "Font 9", "arial", "Zapf", "Bitstream"}),
        (std::vector<std::string>{"arial", "Bitstream", "Font 9", "font 10", "Zapf"}));
}

} // namespace
} // namespace morvex
