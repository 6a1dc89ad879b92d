/*
 * Checks the welcome pages as HTML text, without showing them in a web view. One test walks over
 * the pages for what they must and must not contain, the other follows the prompt passed to
 * pages() into the first page.
 */
#include "app/WelcomeArtboard.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

TEST(WelcomeArtboardTest, FourSelfContainedPagesInOrder) {
    auto pages = WelcomeArtboard::pages("prompt");
    std::vector<std::string> titles;
    for (const auto& page : pages) {
        titles.push_back(page.title);
        SCOPED_TRACE(page.title);
        EXPECT_TRUE(page.html.starts_with("<!DOCTYPE html>"));
        EXPECT_NE(page.html.find("<html lang=\"en\">"), std::string::npos);
        EXPECT_NE(page.html.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_NE(page.html.find("name=\"viewport\""), std::string::npos);
        EXPECT_NE(page.html.find("<main class=\"onboarding"), std::string::npos);
        // Nothing runs and nothing is fetched: a frame shows them offline.
        EXPECT_EQ(page.html.find("<script"), std::string::npos);
        EXPECT_EQ(page.html.find("<link"), std::string::npos);
        EXPECT_EQ(page.html.find("src=\"http"), std::string::npos);
        EXPECT_EQ(page.html.find("@import"), std::string::npos);
    }
    // Comparing the whole list checks the number of pages and their order at once.
    EXPECT_EQ(titles, (std::vector<std::string>{"Connect your agent", "Use your components",
                                                "Components, local components, and frames",
                                                "Save and share Morvex files"}));
    // The picture is embedded as data, which is how a page can have an image and still fetch
    // nothing.
    EXPECT_NE(pages[2].html.find("src=\"data:image/png;base64,"), std::string::npos);
}

TEST(WelcomeArtboardTest, FirstPageCarriesThePromptBeforeTheCopyLinkEscaped) {
    auto html = WelcomeArtboard::pages("Use <the> canvas & more")[0].html;
    auto label = html.find("Connection prompt");
    // The ampersand has to be escaped before the angle brackets: the other way round, &lt; would
    // become &amp;lt; and this search would miss it.
    auto prompt = html.find("Use &lt;the&gt; canvas &amp; more");
    auto button = html.find("id=\"copy-prompt\" href=\"morvex://copy-connection\">Copy prompt ↗</a>");
    // npos is the largest possible position, so without these asserts a missing link would still
    // pass the order check below.
    ASSERT_NE(label, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    ASSERT_NE(button, std::string::npos);
    EXPECT_LT(label, prompt);
    EXPECT_LT(prompt, button);
    EXPECT_EQ(html.find("<the>"), std::string::npos);
}

} // namespace
