/*
 * Checks which weights and styles the typography menus offer, which style changes a new font
 * family brings with it, and which image sources belong to the document. A catalog font narrows
 * the weight and style options to what it has, and without one the full set is offered. The same
 * font data decides the weight and style sent along with a family change, so that the text does
 * not ask for a face the font lacks.
 */
#include "inspector/values/DesignTypographyOptions.h"

#include "inspector/values/DesignImageOptions.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using namespace DesignTypographyOptions;

// Only the weights and the italic flag vary between tests, so the id and the family are fixed.
fonts::BundledFont catalogFont(std::vector<int> weights, bool italic) {
    fonts::BundledFont font;
    font.id = "fixture";
    font.family = "Fixture";
    font.weights = std::move(weights);
    font.italic = italic;
    return font;
}

TEST(DesignTypographyOptionsTest, WeightsComeFromTheCatalogFontElseAllNine) {
    auto all = weightOptions(std::nullopt);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.front(), (InspectorOption{"100", "Thin"}));
    EXPECT_EQ(all[3], (InspectorOption{"400", "Regular"}));
    EXPECT_EQ(all.back(), (InspectorOption{"900", "Black"}));

    // The weights are deliberately out of order, to show that the list is not sorted.
    EXPECT_EQ(weightOptions(catalogFont({700, 350, 300}, false)),
              (std::vector<InspectorOption>{{"700", "Bold"}, {"350", "350"}, {"300", "Light"}}))
        << "catalogue order, a weight without a name shown as its number";
    // A catalog font with an empty list offers no weights, which differs from having no catalog
    // font, where all nine are offered.
    EXPECT_TRUE(weightOptions(catalogFont({}, true)).empty());
}

TEST(DesignTypographyOptionsTest, ItalicIsOfferedUnlessTheCatalogFontHasNone) {
    std::vector<InspectorOption> both{{"normal", "Normal"}, {"italic", "Italic"}};
    EXPECT_EQ(styleOptions(std::nullopt), both);
    EXPECT_EQ(styleOptions(catalogFont({400}, true)), both);
    EXPECT_EQ(styleOptions(catalogFont({400}, false)), (std::vector<InspectorOption>{{"normal", "Normal"}}));
}

// The map is compared whole, so an extra or missing property fails as well. With 300 and 700 on
// offer, 500 is 200 away from both and takes the earlier one, while 600 is only 100 from 700.
// "bold", read as 400, is 100 from 300 and 300 from 700, so it gives 300.
TEST(DesignTypographyOptionsTest, AFamilyChoiceCarriesTheNearestWeightAndAnUprightStyle) {
    struct Case {
        std::optional<std::string> current;
        const char* weight;
    };
    auto lightAndBold = catalogFont({300, 700}, false);
    for (const Case& test : std::initializer_list<Case>{{"500", "300"}, // a tie keeps the earlier weight
                                                        {"600", "700"},
                                                        {"700", "700"},
                                                        {"bold", "300"}, // not a number: taken as 400
                                                        {"450.5", "300"},
                                                        {std::nullopt, "300"}}) {
        SCOPED_TRACE(test.current.value_or("(none)"));
        EXPECT_EQ(familyChange("\"Fixture\", sans-serif", lightAndBold, test.current),
                  (StringMap{{"font-family", "\"Fixture\", sans-serif"},
                             {"font-weight", test.weight},
                             {"font-style", "normal"}}));
    }
    // The style is sent only to undo an italic the new font can't show; this font has italics, so
    // the key must be absent.
    EXPECT_EQ(familyChange("\"Fixture\", serif", catalogFont({}, true), "700"),
              (StringMap{{"font-family", "\"Fixture\", serif"}, {"font-weight", "400"}}))
        << "no weights listed: 400; italics available: the style is left alone";
    // Nothing is known about the weights of such a family, so the current 700 is neither changed
    // nor sent again.
    EXPECT_EQ(familyChange("\"Helvetica\"", std::nullopt, "700"),
              (StringMap{{"font-family", "\"Helvetica\""}}))
        << "a family the application does not carry sends only itself";
}

TEST(DesignTypographyOptionsTest, AMenuShowsTheReportedValueElseItsFirstOption) {
    auto weights = weightOptions(catalogFont({300, 700}, false));
    EXPECT_EQ(menuValue("350", weights), "350") << "a weight outside the options is still shown";
    EXPECT_EQ(menuValue(std::nullopt, weights), "300");
    // With no value and no options the result is an empty string, so the first option must not be
    // read unchecked.
    EXPECT_EQ(menuValue(std::nullopt, {}), "");
}

TEST(DesignImageOptionsTest, OnlyDataAndStoredAssetsTravelWithTheDocument) {
    struct Case {
        const char* source;
        bool stored;
    };
    for (const Case& test : std::initializer_list<Case>{{"morvex-asset://stored/ab12.png", true},
                                                        {"data:image/png;base64,AAAA", true},
                                                        {"https://example.com/a.png", false},
                                                        {"http://example.com/a.png", false},
                                                        {"morvex-asset://project/assets/a.png", false},
                                                        {"", false}}) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(DesignImageOptions::isStoredWithDocument(test.source), test.stored);
    }
}

} // namespace
} // namespace morvex
