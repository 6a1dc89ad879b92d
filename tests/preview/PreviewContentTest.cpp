/*
 * Pins down what a canvas item's preview loads and which text identifies that load. The plan tests
 * build an item in memory, work out its typed arguments and globals, and hand these with the item
 * to planPreviewContent, whose plan carries a loader, a baseKey and a contentKey. The last two
 * tests go below the plan, to the stylesheet read from a project folder and to the HTML document
 * built around a frame's markup. Expected addresses, keys and documents are spelled out in full,
 * so a change of order, separator or whitespace fails here.
 */
#include "preview/PreviewContent.h"

#include "preview/HTMLFrameDocument.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace morvex {
namespace {

CanvasNode story(StringMap args = {}, StringMap globals = {}, std::string storyID = "button--primary",
                 std::string base = "http://127.0.0.1:6006") {
    return CanvasNode::make("Button", 0, 0, 320, 200,
                            StoryArtboardContent{std::move(base), std::move(storyID), std::move(args),
                                                 std::move(globals), std::nullopt});
}

// The typed values must come from the same item and the same canvas globals as the plan, because
// the plan takes them as given and writes them into the key. No project folder is passed, which is
// enough for stories.
std::string keyOf(const CanvasNode& item, const StringMap& canvasGlobals = {}) {
    auto args = typedPreviewArgs(item);
    auto globals = typedPreviewGlobals(item, canvasGlobals);
    return planPreviewContent(item, canvasGlobals, std::nullopt, args, globals).contentKey;
}

TEST(PreviewContentTest, OnlyWhatThePageShowsChangesTheKey) {
    // The "@morvex-json:" prefix marks a typed value. The label is plain text and ends up in the
    // address, while this count reaches the key as the number 3, so the cases below can change
    // either route separately.
    CanvasNode base = story({{"label", "Hi"}, {"count", "@morvex-json:3"}}, {{"theme", "dark"}});
    std::string key = keyOf(base);

    // `reloads` says whether the edited item must get a key other than the base one.
    struct Case {
        const char* change;
        CanvasNode item;
        bool reloads;
    };
    // Edits a copy, so `base` stays as it was and no case builds on the edit of another.
    auto changed = [&](auto edit) {
        CanvasNode item = base;
        edit(item);
        return item;
    };
    // The trailing reference type matters: without it the lambda would return a copy, and an
    // assignment through it would be lost. std::get throws if the item holds another kind of
    // content.
    auto content = [](CanvasNode& item) -> StoryArtboardContent& {
        return std::get<StoryArtboardContent>(item.content);
    };
    // Moving, resizing or renaming an item must leave its key alone, or the page would reload
    // while it is dragged. Whatever reaches the page, from an argument to the server's port, must
    // change it.
    const Case cases[] = {
        {"position", changed([](CanvasNode& n) {
             n.x = 500;
             n.y = -40;
         }),
         false},
        {"size", changed([](CanvasNode& n) { n.width = 999; }), false},
        {"title", changed([](CanvasNode& n) { n.title = "Renamed"; }), false},
        {"plain arg", changed([&](CanvasNode& n) { content(n).args["label"] = "Bye"; }), true},
        {"typed arg", changed([&](CanvasNode& n) { content(n).args["count"] = "@morvex-json:4"; }), true},
        {"global", changed([&](CanvasNode& n) { content(n).globals["theme"] = "light"; }), true},
        {"story", changed([&](CanvasNode& n) { content(n).storyID = "button--secondary"; }), true},
        {"server", changed([&](CanvasNode& n) { content(n).baseURL = "http://127.0.0.1:6007"; }), true},
    };
    // The comparison works in both directions: a key that changes without need fails just as one
    // that misses a real change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(keyOf(c.item) != key, c.reloads);
    }
    EXPECT_NE(keyOf(base, {{"locale", "fr"}}), key) << "canvas globals reach the story";
}

// Splits the values by route: "Hi there" is plain and goes into the address as label:Hi+there,
// while the typed count is left out of the address and shows up only in the JSON after it.
TEST(PreviewContentTest, StoryLoadsItsIframeWithPlainValuesAndKeysOnTypedOnes) {
    CanvasNode item = story({{"label", "Hi there"}, {"count", "@morvex-json:3"}}, {{"theme", "dark"}});
    auto args = typedPreviewArgs(item);
    auto globals = typedPreviewGlobals(item, {{"locale", "fr"}});
    auto plan = planPreviewContent(item, {{"locale", "fr"}}, std::nullopt, args, globals);
    EXPECT_EQ(plan.loader, PreviewContentPlan::Loader::url);
    // The canvas's locale and the story's own theme are merged into one globals list, here with
    // locale before theme although they come from different maps.
    EXPECT_EQ(plan.baseKey,
              "http://127.0.0.1:6006/iframe.html?id=button--primary&viewMode=story&args=label:Hi+there"
              "&globals=locale:fr;theme:dark");
    // The content key is the address followed by the typed arguments and then the typed globals as
    // JSON. Neither global is typed, so the second object is empty, but it is still written.
    EXPECT_EQ(plan.contentKey, plan.baseKey + R"({"count":3}{})");
}

// When no address can be built, the base text itself becomes the key, so the item still has one
// that follows its content. isLoadableURL is what tells such a key from a real address.
TEST(PreviewContentTest, AStoryWhoseAddressCannotBeBuiltKeysOnItsBaseText) {
    CanvasNode item = story({}, {}, "id", "not a url");
    auto plan = planPreviewContent(item, {}, std::nullopt, {}, {});
    EXPECT_EQ(plan.baseKey, "not a url");
    EXPECT_FALSE(isLoadableURL(plan.baseKey));
}

TEST(PreviewContentTest, DesignPageNamesItsPageInTheAddressAndAsATypedArgument) {
    LiveDesignPageContent page;
    page.slug = "pricing";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    // The item's own "page" argument collides with the slug on purpose. The slug wins: "ignored"
    // must appear neither among the typed arguments nor in the address.
    page.args = StringMap{{"page", "ignored"}, {"tone", "warm"}};
    page.globals = StringMap{{"theme", "light"}};
    CanvasNode item = CanvasNode::make("Pricing", 0, 0, 800, 600, page);

    auto args = typedPreviewArgs(item);
    // Stops the test here if the count is off, since at() below would throw on a missing key. The
    // plain "tone" is not a typed argument and so is not counted.
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args.at("page"), "pricing");
    auto globals = typedPreviewGlobals(item, {{"theme", "dark"}, {"locale", "fr"}});
    EXPECT_TRUE(globals.empty());
    auto plan = planPreviewContent(item, {{"theme", "dark"}, {"locale", "fr"}}, std::nullopt, args, globals);
    // Where both set a global, the page beats the canvas: theme is light, not dark. The canvas's
    // locale has no rival and passes through.
    EXPECT_EQ(plan.baseKey, "http://127.0.0.1:6006/iframe.html?id=morvex-design-pages--preview&viewMode=story"
                            "&args=page:pricing;tone:warm&globals=locale:fr;theme:light");
}

TEST(PreviewContentTest, HTMLFrameKeysOnMarkupAndStylesheetAndLoadsAgainstTheProject) {
    test::TempHome home;
    auto project = home.root() / "project";
    std::filesystem::create_directories(project / "src");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // plan reads it.
    std::ofstream(project / "src/styles.css") << "body{color:red}";
    CanvasNode item = CanvasNode::make("Landing", 0, 0, 400, 300,
                                       HTMLArtboardContent{"<main>Hi</main>", true, "src/styles.css"});

    auto plan = planPreviewContent(item, {}, project, {}, {});
    EXPECT_EQ(plan.loader, PreviewContentPlan::Loader::html);
    // The parts are the design system flag, the stylesheet's path, the markup and the stylesheet's
    // text. Having the text in the key, and not just the path, is what lets an edit on disk be
    // noticed.
    EXPECT_EQ(plan.baseKey, "html:1|src/styles.css|<main>Hi</main>|body{color:red}");
    EXPECT_EQ(plan.contentKey, plan.baseKey + "{}{}");
    EXPECT_NE(plan.document.find("body{color:red}"), std::string::npos);
    ASSERT_TRUE(plan.documentBaseURL);
    // The closing slash counts: relative addresses resolve inside the folder only with it. Without
    // it the last segment, "project", would be replaced.
    EXPECT_EQ(*plan.documentBaseURL, "file://" + project.string() + "/");

    // Opening the file again truncates it. Path, flag and markup stay equal, so only the newly
    // read text can make the keys differ.
    std::ofstream(project / "src/styles.css") << "body{color:blue}";
    EXPECT_NE(planPreviewContent(item, {}, project, {}, {}).contentKey, plan.contentKey)
        << "a changed stylesheet reloads the frame";

    auto& html = std::get<HTMLArtboardContent>(item.content);
    // With the flag off the path stays in the key but the text after the last bar is empty,
    // although the file still exists. Later edits to it then no longer change the key.
    html.useDesignSystem = false;
    auto plain = planPreviewContent(item, {}, project, {}, {});
    EXPECT_EQ(plain.baseKey, "html:0|src/styles.css|<main>Hi</main>|");
}

TEST(PreviewContentTest, StylesheetsAreReadOnlyFromInsideTheProject) {
    test::TempHome home;
    auto project = home.root() / "project";
    std::filesystem::create_directories(project / "src");
    std::ofstream(project / "src/styles.css") << "a{}";
    std::ofstream(home.root() / "secret.css") << "secret";
    // The link lies inside the project but its target does not, so a check of the path's text
    // alone would let it through.
    std::filesystem::create_symlink(home.root() / "secret.css", project / "src/link.css");
    // Hidden files and folders of a project are never styles: ".git", ".env", editor caches.
    std::filesystem::create_directories(project / ".git");
    std::filesystem::create_directories(project / "src/.theme");
    // These files really exist, so an empty result for them shows a refusal and not just a failed
    // read. Only src/missing.css is absent.
    std::ofstream(project / ".git/x.css") << "git";
    std::ofstream(project / ".secret.css") << "secret";
    std::ofstream(project / "src/.theme/x.css") << "theme";

    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    // A leading slash means the project folder, not the root of the disk, and a leading "./" or a
    // closing slash changes nothing. The last path leads to the same file as the first, yet is
    // refused because a hidden folder appears in it as written; resolving ".." before that check
    // would break this case.
    const Case cases[] = {
        {"src/styles.css", "a{}"},
        {"/src/styles.css", "a{}"},
        {"./src/styles.css", "a{}"},
        {"src/styles.css/", "a{}"},
        {"../secret.css", std::nullopt},
        {"src/link.css", std::nullopt},
        {"src/missing.css", std::nullopt},
        {".git/x.css", std::nullopt},
        {"./.secret.css", std::nullopt},
        {"src/.theme/x.css", std::nullopt},
        {"src/.theme/../styles.css", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(readDesignSystemStylesheet(project, c.path), c.expected);
    }
}

TEST(PreviewContentTest, FrameDocumentsWrapFragmentsAndStyleOnlyWhatAsksForIt) {
    // These rules follow the stylesheet or the reset in every style element the document gets, so
    // the text must match to the byte.
    const std::string rules = ".design-page{min-height:100%;padding:32px;box-sizing:border-box}\n"
                              ".design-page__header{display:flex;align-items:center;justify-content:space-"
                              "between;gap:16px;margin-bottom:28px}\n"
                              ".design-page__hero h1{font-size:40px;line-height:1.05;margin:0 0 12px;letter-"
                              "spacing:-.03em}\n"
                              ".design-page__hero p{margin:0 0 22px;max-width:36rem;opacity:.78}";
    // Stands in when the stylesheet is absent, empty or not in use. :where() adds no specificity,
    // so a page's own rule for html or body overrides it.
    const std::string reset =
        "<style data-morvex-styles>\n:where(html,body){margin:0;width:100%;height:100%}\n" + rules +
        "\n</style>";
    auto frame = [](const std::string& style, const std::string& body) {
        return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\" />\n  <meta "
               "name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n  " +
               style + "\n</head>\n<body>\n" + body + "\n</body>\n</html>";
    };
    struct Case {
        const char* name;
        HTMLArtboardContent content;
        std::optional<std::string> stylesheet;
        std::string expected;
    };
    // The mixed upper and lower case checks that a whole document and its head are recognised
    // whatever the case of their tags.
    const std::string whole = "<!doctype html><HTML><HEAD></HEAD><body></body></HTML>";
    // Fragments are trimmed and wrapped; whole documents keep their own frame and get the style
    // element just before the head's closing tag. A whole document without a head gets no styles,
    // and one outside the design system is only trimmed. In the last case "</STYLE>" becomes
    // "<\/STYLE>", since a parser ends a style element at that tag in any case of letters, and the
    // script text after it would otherwise become an element.
    const Case cases[] = {
        {"fragment, own styles",
         {"\n\n  <p>Hi</p>\n", false, "s.css"},
         std::nullopt,
         frame(reset, "<p>Hi</p>")},
        {"fragment, stylesheet",
         {"<p>Hi</p>", true, "s.css"},
         "body{color:red}",
         frame("<style data-morvex-styles>\nbody{color:red}\n" + rules + "\n</style>", "<p>Hi</p>")},
        {"fragment, empty stylesheet", {"<p>Hi</p>", true, "s.css"}, "", frame(reset, "<p>Hi</p>")},
        {"stylesheet given but not in use",
         {"<p>Hi</p>", false, "s.css"},
         "body{}",
         frame(reset, "<p>Hi</p>")},
        {"whole document, stylesheet",
         {whole, true, "s.css"},
         "b{}",
         "<!doctype html><HTML><HEAD><style data-morvex-styles>\nb{}\n" + rules +
             "\n</style></HEAD><body></body></HTML>"},
        {"whole document, empty stylesheet",
         {"<html><head><title>t</title></head></html>", true, "s.css"},
         "",
         "<html><head><title>t</title>" + reset + "</head></html>"},
        {"whole document without head",
         {"<html><body>x</body></html>", true, "s.css"},
         "b{}",
         "<html><body>x</body></html>"},
        {"whole document, no design system", {"  " + whole + "\n", false, "s.css"}, "b{}", whole},
        {"stylesheet cannot end its element",
         {"<p>Hi</p>", true, "s.css"},
         "p{}</STYLE><script>x()</script>",
         frame("<style data-morvex-styles>\np{}<\\/STYLE><script>x()</script>\n" + rules + "\n</style>",
               "<p>Hi</p>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderHTMLFrameDocument(c.content, c.stylesheet), c.expected);
    }
}

} // namespace
} // namespace morvex
