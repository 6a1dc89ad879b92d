/*
 * Pins the pure text rules for design pages: folder names made from titles, story ids made from a
 * title and export name, and the reading of local component wrappers. The first two are tables of
 * exact results, including other scripts and broken bytes. The wrapper tests check what is derived
 * from a page's source and when a stored value or the page's kind overrides it.
 */
#include "document/DesignPageSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(DesignPageNamesTest, SlugsArePlainLowerCaseFolderNamesInAnyScript) {
    struct Case {
        std::string title;
        std::string slug;
    };
    // A run of other characters becomes one hyphen, and hyphens at the ends are dropped: "Hello,
    // World!" gives "hello-world" and "../x" gives "x". If nothing is left, the name falls back to
    // "design-page". The limit is 200 bytes: 199 letters plus the two bytes of "é" make 201, so
    // the whole character is dropped and 199 remain.
    const Case cases[] = {
        {"Checkout Flow", "checkout-flow"},
        {"Design pages/Checkout", "design-pages-checkout"},
        {"Hello, World!", "hello-world"},
        {"A--B", "a-b"},
        {"a_b", "a-b"},
        {"", "design-page"},
        {"***", "design-page"},
        {" / ", "design-page"},
        {"../x", "x"},
        {"Café", "café"},
        {"ÉCOLE Été", "école-été"},
        {"Страница Оплаты", "страница-оплаты"},
        {"日本語 ページ", "日本語-ページ"},
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"}, // a combining accent is a mark and stays
        {"bad \xFF byte", "bad-byte"},
        {std::string(300, 'a'), std::string(200, 'a')},
        {std::string(199, 'a') + "é", std::string(199, 'a')}, // never cut inside a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string slug = designPageSlug(c.title);
        EXPECT_EQ(slug, c.slug);
        // Ties the two functions together: whatever title comes in, the slug made from it must be
        // one the path check accepts.
        EXPECT_TRUE(isSafeDesignPageSlug(slug));
    }
}

// The expected ids are what Storybook's own id rule gives for these titles.
TEST(DesignPageNamesTest, StoryIDsFollowStorybooksRuleForEveryTitle) {
    struct Case {
        std::string title;
        std::string exportName;
        std::string id;
    };
    // In the export name a hyphen goes between a small letter or digit and a following capital, so
    // "aBcD" gives "a-bc-d" and "a1B" gives "a1-b", while "HTMLButton" stays one word. Titles lose
    // only certain punctuation: the curly quote and the dash become hyphens but "★" stays. Unlike
    // a slug, an empty title has no fallback and leaves "--preview".
    const Case cases[] = {
        {"Morvex/Design pages", "Preview", "morvex-design-pages--preview"},
        {"Components/Button", "PrimaryLarge", "components-button--primary-large"},
        {"UI / Forms", "Default", "ui-forms--default"},
        {"A//B", "X", "a-b--x"},
        {"A/!!/B", "X", "a-b--x"},
        {"Button", "HTMLButton", "button--htmlbutton"},
        {"Button", "aBcD", "button--a-bc-d"},
        {"Button", "a1B", "button--a1-b"},
        {"", "Preview", "--preview"},
        {"Café/Größe", "Default", "café-größe--default"},
        {"Формы/Кнопка", "Default", "формы-кнопка--default"},
        {"デザイン/ボタン", "Primary", "デザイン-ボタン--primary"},
        {"It’s — fine", "X", "it-s-fine--x"},
        {"Star ★ Rating", "X", "star-★-rating--x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " " + c.exportName);
        EXPECT_EQ(designPageStoryID(c.title, c.exportName), c.id);
    }
    EXPECT_EQ(designPagesHarnessStoryID(), "morvex-design-pages--preview");
}

LiveDesignPageContent localPage(std::string source) {
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "button-local";
    page.source = std::move(source);
    return page;
}

TEST(DesignPageNamesTest, OldLocalComponentWrappersAreUpgradedOnEveryRead) {
    // Holds each of the old fragments that the upgrade looks for: the composeStory call without
    // project annotations, a Page without args, and a bare Story return.
    const std::string wrapper = "const Story = composeStory(Stories.Primary, { ...Stories.default } as any)\n"
                                "const explorationArgs = {}\n"
                                "export function Page() {\n"
                                "  return <Story {...explorationArgs} />\n"
                                "}\n";
    auto page = localPage(wrapper);
    std::string upgraded = designPageEditableSource(page);
    EXPECT_NE(upgraded.find("Stories.default } as any, (window as any).__STORYBOOK_PREVIEW__?.storyStore?."
                            "projectAnnotations)"),
              std::string::npos);
    EXPECT_NE(upgraded.find("export function Page({ args = {} }: { args?: Record<string, unknown> } = {})"),
              std::string::npos);
    EXPECT_NE(upgraded.find("__MORVEX_LOCAL_COMPONENT__"), std::string::npos);
    EXPECT_NE(upgraded.find("return <div style={style}><Story {...explorationArgs} {...args} /></div>"),
              std::string::npos);
    // The upgrade lives only in the returned text; the stored source keeps its old form.
    EXPECT_EQ(page.source, wrapper);
    // Since the upgrade runs on every read, a second pass must find nothing left to change, or
    // args and wrappers would pile up.
    EXPECT_EQ(designPageEditableSource(localPage(upgraded)), upgraded) << "an upgraded source stays as it is";

    auto designed = localPage(wrapper);
    designed.kind = LiveDesignPageContent::Kind::design;
    EXPECT_EQ(designPageEditableSource(designed), wrapper);
    // Only some of the old fragments are present, and such a source is left whole rather than
    // upgraded in part.
    std::string half = "const explorationArgs = {}\nexport function Page() { return null }";
    EXPECT_EQ(designPageEditableSource(localPage(half)), half);
}

TEST(DesignPageNamesTest, OriginStoriesComeFromTheRecordOrTheWrappersLookup) {
    // The extra spaces and the line break around === show that the lookup does not depend on how
    // the wrapper was formatted.
    auto page = localPage("const story = index.find((story) => story.id  ===\n \"button--primary\")");
    EXPECT_EQ(designPageOriginStoryID(page), "button--primary");
    page.originStoryID = "";
    EXPECT_EQ(designPageOriginStoryID(page), "") << "a stored empty id wins over the source";
    // An empty id found in the source counts as no id, unlike the stored empty one above. The next
    // case shows that == is not matched either.
    EXPECT_EQ(designPageOriginStoryID(localPage("story.id === \"\"")), std::nullopt);
    EXPECT_EQ(designPageOriginStoryID(localPage("story.id == \"x\"")), std::nullopt);
    auto designed = localPage("story.id === \"button--primary\"");
    // Without a stored id, a designed page gives none even if its source contains a matching
    // comparison.
    designed.kind = LiveDesignPageContent::Kind::design;
    EXPECT_EQ(designPageOriginStoryID(designed), std::nullopt);
}

} // namespace
} // namespace morvex
