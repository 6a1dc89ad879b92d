#include "designpages/AuthoredStyleCapture.h"
#include "platform/GLibMainQueue.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using namespace std::chrono_literals;

// A rendered story: authored rules of which some apply, a hover state, a
// media group, two animations of which one runs, form state, a blob image,
// an event handler and a script.
constexpr const char* kStoryPage = R"html(<!doctype html>
<html lang="en"><head><style>
.card { color: rgb(1, 2, 3); padding: 5px; }
.card:hover { color: rgb(4, 5, 6); }
.unused-rule { color: red; }
@media (min-width: 1px) { .card { margin: 3px; } .gone { top: 0px; } }
@keyframes spin { to { opacity: 0.5; } }
@keyframes neverRuns { to { opacity: 0; } }
.spinner { animation: 1s linear infinite spin; }
</style></head><body class="sb-show-main"><div id="storybook-root"><div class="card" onclick="alert(1)">Card
<input id="name"><input type="checkbox" id="agree"><span class="spinner"></span><img id="picture" alt=""></div></div>
<script>window.ranScript = true;</script></body></html>)html";

class AuthoredStyleCaptureUiTest : public test::WebViewWindowTest {
  protected:
    Result<std::string> capture() {
        AuthoredStyleCapturePage page;
        page.runAsync = [this](std::string body, AuthoredStyleCapturePage::Answer done) {
            view().callAsyncJavaScript(body, std::move(done));
        };
        std::optional<Result<std::string>> outcome;
        AuthoredStyleCapture::capture(page, "throw new Error('the built-in capture ran');", queue,
                                      [&](Result<std::string> result) { outcome = std::move(result); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 30s));
        return outcome.value_or(fail("no answer"));
    }
    GLibMainQueue queue;
};

TEST_F(AuthoredStyleCaptureUiTest, KeepsTheAuthoredRulesThatApplyAndThePagesCurrentState) {
    ASSERT_TRUE(AuthoredStyleCapture::nodeExecutable() && AuthoredStyleCapture::extractor());
    std::optional<Result<void>> loaded;
    view().setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
    view().loadHtml(kStoryPage, "http://story.test/");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
    auto typed = test::waitForCallback<Result<std::string>>([&](auto done) {
        view().evaluateJavaScript(R"(
            document.getElementById('name').value = 'typed by hand';
            document.getElementById('agree').checked = true;
            document.getElementById('picture').src = URL.createObjectURL(
                new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>'], {type: 'image/svg+xml'}));
            'set')",
                                  done);
    });
    ASSERT_TRUE(typed && *typed);

    auto design = capture();
    ASSERT_TRUE(design) << design.error().message;
    const std::string& html = *design;
    auto styleStart = html.find("<style data-morvex-authored-css>");
    ASSERT_NE(styleStart, std::string::npos) << html;
    auto styleEnd = html.find("</style>", styleStart);
    const std::string css = html.substr(styleStart, styleEnd - styleStart);
    for (const char* kept :
         {".card { color: rgb(1, 2, 3); padding: 5px; }", ".card:hover { color: rgb(4, 5, 6); }",
          "@media (min-width: 1px) {\n.card { margin: 3px; }\n}", "@keyframes spin"}) {
        EXPECT_NE(css.find(kept), std::string::npos) << kept << "\n" << css;
    }
    for (const char* dropped : {"unused-rule", ".gone", "neverRuns"})
        EXPECT_EQ(css.find(dropped), std::string::npos) << dropped << "\n" << css;

    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\">")) << html;
    EXPECT_NE(html.find("<body class=\"sb-show-main\" data-morvex-design-root>"), std::string::npos) << html;
    EXPECT_NE(html.find("value=\"typed by hand\""), std::string::npos) << html;
    EXPECT_NE(html.find("id=\"agree\" checked"), std::string::npos) << html;
    EXPECT_NE(html.find("src=\"data:image/svg+xml;base64,"), std::string::npos) << html;
    for (const char* gone : {"onclick", "<script", "blob:"})
        EXPECT_EQ(html.find(gone), std::string::npos) << gone << "\n" << html;
}

TEST_F(AuthoredStyleCaptureUiTest, AStoryStillLoadingIsNotCaptured) {
    std::optional<Result<void>> loaded;
    view().setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
    view().loadHtml("<html><body><div id=\"storybook-root\"></div></body></html>", "http://story.test/");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
    auto design = capture();
    ASSERT_FALSE(design);
    // The authored road refuses too; what reaches the caller is the built-in capture's word.
    EXPECT_NE(design.error().message.find("the built-in capture ran"), std::string::npos)
        << design.error().message;
}

} // namespace
} // namespace morvex
