/*
 * Checks how a menu's options are narrowed by a typed query and how the highlighted option moves
 * up or down. Both tests run tables of cases over one shared font list, and every expectation is
 * stated in option ids, while the queries are matched against titles.
 */
#include "inspector/values/MenuSearch.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Keeps the options' order, so comparing the result with an expected list checks the order as well
// as the members.
std::vector<std::string> idsOf(const std::vector<InspectorOption>& options) {
    std::vector<std::string> ids;
    for (const auto& option : options)
        ids.push_back(option.id);
    return ids;
}

const std::vector<InspectorOption> kFonts{{"arial", "Arial"},
                                          {"georgia", "Georgia"},
                                          {"times", "Times"},
                                          {"cafe", "Caf\u00e9 Sans"},
                                          {"open", "Open Sans"}};

TEST(MenuSearchTest, FiltersTitlesIgnoringCaseKeepingDiacritics) {
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    };
    // Blanks in a query count. " S" finds "Café Sans" and "Open Sans", where a blank comes before
    // the S, but not "Times", whose s follows a letter. The empty query passes the whole list in
    // its own order.
    for (const Case& test :
         std::initializer_list<Case>{{"", {"arial", "georgia", "times", "cafe", "open"}},
                                     {"TIM", {"times"}},
                                     {"sans", {"cafe", "open"}},
                                     {" sans", {"cafe", "open"}},
                                     {" S", {"cafe", "open"}},
                                     {"caf\u00c9", {"cafe"}},
                                     // A decomposed é is the same letter as the composed one…
                                     {"cafe\u0301", {"cafe"}},
                                     // …but a plain e is not.
                                     {"cafe ", {}},
                                     {"georgia", {"georgia"}},
                                     {"zzz", {}}}) {
        SCOPED_TRACE(test.query);
        EXPECT_EQ(idsOf(MenuSearch::filter(kFonts, test.query)), test.ids);
    }
    // Ids are not searched.
    EXPECT_TRUE(MenuSearch::filter({{"hidden-id", "Shown"}}, "hidden").empty());
}

TEST(MenuSearchTest, MovesWithoutWrapping) {
    struct Case {
        std::optional<std::string> from;
        int delta;
        std::optional<std::string> to;
    };
    // With no current option, or one that is not in the list, a step of 1 lands on the first entry
    // and a step of -1 on the last. From a listed option the step is relative, and at either end
    // it stays put: "open" plus 1 is still "open".
    for (const Case& test : std::initializer_list<Case>{{std::nullopt, 1, "arial"},
                                                        {std::nullopt, -1, "open"},
                                                        {"not-listed", 1, "arial"},
                                                        {"not-listed", -1, "open"},
                                                        {"open", 1, "open"},
                                                        {"arial", -1, "arial"},
                                                        {"georgia", 1, "times"}}) {
        SCOPED_TRACE(test.from.value_or("none"));
        EXPECT_EQ(MenuSearch::move(kFonts, test.from, test.delta), test.to);
    }
    // An empty list has no first entry to land on, so the result is no option at all.
    EXPECT_EQ(MenuSearch::move({}, std::nullopt, 1), std::nullopt);
}

} // namespace
} // namespace morvex
