/*
 * Captures a story from a running Storybook whose styles come from Tailwind, and checks that the
 * design contains the utility rules as authored. The story has to be rendered before capture()
 * runs its scripts in the view through page.runAsync; the main loop then turns until the callback
 * fills outcome.
 */
#include "designpages/AuthoredStyleCapture.h"
#include "tests/designpages/PeerStorybookTest.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using namespace std::chrono_literals;

class AuthoredStyleCaptureE2ETest : public test::PeerStorybookTest {};

// Tailwind writes the project's utilities into the page through its PostCSS
// run; the design keeps those rules as CSS, not as frozen computed values.
TEST_F(AuthoredStyleCaptureE2ETest, AStoryStyledByTailwindKeepsItsAuthoredUtilityRules) {
    ASSERT_TRUE(AuthoredStyleCapture::nodeExecutable() && AuthoredStyleCapture::extractor());
    auto repository = test::makePeerRepository(test::kTailwindPeer);
    ASSERT_NO_FATAL_FAILURE(startStorybook(repository, "http://127.0.0.1:6320"));
    ASSERT_EQ(renderedStory("fixtures-badge--styled", "document.getElementById('badge')?.textContent ?? ''"),
              "Tailwind");

    AuthoredStyleCapturePage page;
    page.runAsync = [this](std::string body, AuthoredStyleCapturePage::Answer done) {
        view().callAsyncJavaScript(body, std::move(done));
    };
    std::optional<Result<std::string>> outcome;
    // The fallback script does nothing but throw, so a capture that leaves the authored road shows
    // up as an error.
    AuthoredStyleCapture::capture(page, "throw new Error('the built-in capture ran');", queue,
                                  [&](Result<std::string> result) { outcome = std::move(result); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 60s));
    ASSERT_TRUE(*outcome) << outcome->error().message;
    const std::string& html = **outcome;

    auto styleStart = html.find("<style data-morvex-authored-css>");
    ASSERT_NE(styleStart, std::string::npos) << html.substr(0, 2000);
    // The search covers this style element alone, as the class names also occur in the markup.
    const std::string css = html.substr(styleStart, html.find("</style>", styleStart) - styleStart);
    // Selectors escape brackets, parentheses and commas, so the class p-[7px] appears as
    // .p-\[7px\].
    for (const char* utility :
         {".bg-\\[rgb\\(12\\,34\\,56\\)\\]", ".p-\\[7px\\]", ".text-\\[rgb\\(250\\,240\\,230\\)\\]"})
        EXPECT_NE(css.find(utility), std::string::npos) << utility << "\n" << css.substr(0, 4000);
    EXPECT_NE(html.find("id=\"badge\""), std::string::npos);
    EXPECT_NE(html.find("data-morvex-design-root"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

} // namespace
} // namespace morvex
