/*
 * Runs both capture roads in a real web view on small story pages and searches the returned HTML
 * as text. capture() takes the authored road with a fallback that just throws, so a test gets the
 * authored design or that error, while captureComputedStyles() runs the built-in script on its
 * own. Both pass their scripts to the view through runAsync and turn the main loop until an answer
 * arrives. Page state has to be set after loading and before the capture, because the capture
 * reads the live page.
 */
#include "designpages/AuthoredStyleCapture.h"
#include "platform/GLibMainQueue.h"
#include "preview/StoryDesignCapture.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <regex>
#include <webkit/webkit.h>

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
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. After a
        // timeout the caller still gets a failed result.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 30s));
        return outcome.value_or(fail("no answer"));
    }
    // The built-in capture alone, as the canvas falls back to it, at `zoom`.
    Result<std::string> captureComputedStyles(double zoom = 1) {
        AuthoredStyleCapturePage page;
        // Tells the script which zoom to work with but does not zoom the view; a test has to set
        // the same level on the view itself.
        page.pageZoom = zoom;
        page.runAsync = [this](std::string body, AuthoredStyleCapturePage::Answer done) {
            view().callAsyncJavaScript(body, std::move(done));
        };
        return test::waitForCallback<Result<std::string>>(
                   [&](auto done) {
                       AuthoredStyleCapture::fallback(page, StoryDesignCapture::script(), std::move(done));
                   },
                   30s)
            .value_or(fail("no answer"));
    }
    void load(const std::string& html) {
        std::optional<Result<void>> loaded;
        view().setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
        view().loadHtml(html, "http://story.test/stories/");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
        ASSERT_TRUE(*loaded) << loaded->error().message;
    }
    // Returns the answer as text, so a count of zero comes back as "0". A failed script is
    // recorded as a test failure and gives an empty string.
    std::string evaluate(const std::string& script) {
        auto answer = test::waitForCallback<Result<std::string>>(
            [&](auto done) { view().evaluateJavaScript(script, std::move(done)); });
        EXPECT_TRUE(answer && *answer) << script;
        return answer && *answer ? **answer : std::string();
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
        // These assignments set properties. The typed value and the tick never reach the
        // attributes, so a plain copy of the markup would lose them. The closing 'set' gives the
        // script a simple string to answer with.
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
    // Limits the rule checks to the authored style element, since class names occur in the body as
    // well.
    const std::string css = html.substr(styleStart, styleEnd - styleStart);
    // The hover rule stays although nothing is hovered, because its element exists. The media
    // group stays with the one rule that applies, and spin stays because .spinner runs it.
    for (const char* kept :
         {".card { color: rgb(1, 2, 3); padding: 5px; }", ".card:hover { color: rgb(4, 5, 6); }",
          "@media (min-width: 1px) {\n.card { margin: 3px; }\n}", "@keyframes spin"}) {
        EXPECT_NE(css.find(kept), std::string::npos) << kept << "\n" << css;
    }
    // The first two match no element in the page, the second of them inside a media group that is
    // otherwise kept. No rule uses the last animation.
    for (const char* dropped : {"unused-rule", ".gone", "neverRuns"})
        EXPECT_EQ(css.find(dropped), std::string::npos) << dropped << "\n" << css;

    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\">")) << html;
    EXPECT_NE(html.find("<body class=\"sb-show-main\" data-morvex-design-root>"), std::string::npos) << html;
    EXPECT_NE(html.find("value=\"typed by hand\""), std::string::npos) << html;
    EXPECT_NE(html.find("id=\"agree\" checked"), std::string::npos) << html;
    // A blob address works only as long as the page that made it, so the picture has to be
    // embedded as data.
    EXPECT_NE(html.find("src=\"data:image/svg+xml;base64,"), std::string::npos) << html;
    // The script element and the click handler were both in the loaded page, and the blob address
    // was set by the test, so each of these had to be removed or replaced.
    for (const char* gone : {"onclick", "<script", "blob:"})
        EXPECT_EQ(html.find(gone), std::string::npos) << gone << "\n" << html;
}

TEST_F(AuthoredStyleCaptureUiTest, AStoryStillLoadingIsNotCaptured) {
    std::optional<Result<void>> loaded;
    view().setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
    view().loadHtml("<html><body><div id=\"storybook-root\"></div></body></html>", "http://story.test/");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
    // The story root is empty, which counts as not rendered yet.
    auto design = capture();
    ASSERT_FALSE(design);
    // The authored road refuses too; what reaches the caller is the built-in capture's word.
    EXPECT_NE(design.error().message.find("the built-in capture ran"), std::string::npos)
        << design.error().message;
}

// A rendered story for the computed-style capture: twins with one look and a
// web font, a background picture, form state, a zoomed SVG circle, a blob
// picture, generated content, a styled placeholder whose text would close its
// style element, a link, an event handler, and what Storybook shows around it.
constexpr const char* kComputedStoryPage = R"html(<!doctype html>
<html lang="en"><head><style>
:root { --hint: rgb(9, 8, 7); }
@font-face { font-family: "Brand"; src: url(fonts/brand.woff2); }
@font-face { font-family: "Unused"; src: url(fonts/unused.woff2); }
.twin { color: rgb(10, 20, 30); margin: 4px; font-family: Brand, sans-serif; }
.badge { background-image: url(img/bg.png); }
.badge::before { content: "New "; color: rgb(200, 0, 0); }
input::placeholder { color: var(--hint); font-family: "Hint</style><i>"; }
</style></head><body><div id="storybook-root">
<p class="twin">One</p><p class="twin">Two</p>
<input id="name" placeholder="Your name"><input type="checkbox" id="agree"><input type="password" id="secret">
<button onclick="alert(1)">Go</button>
<svg width="40" height="40"><circle id="dot" cx="20" cy="20" r="10"/></svg>
<img id="picture" alt=""><span class="badge">Item</span><a href="/elsewhere">Away</a>
</div><div class="sb-wrapper sb-errordisplay">Storybook's own notice</div>
<script>window.ranScript = true;</script></body></html>)html";

TEST_F(AuthoredStyleCaptureUiTest, TheBuiltInCaptureFreezesComputedStylesAndThePagesState) {
    // The view is really zoomed here, and the same factor is passed to captureComputedStyles()
    // below; the two have to agree for the sizes to come out right.
    webkit_web_view_set_zoom_level(view().webView(), 2);
    load(kComputedStoryPage);
    evaluate(R"(
        document.getElementById('name').value = 'typed by hand';
        document.getElementById('agree').checked = true;
        document.getElementById('secret').value = 'hunter2';
        document.getElementById('picture').src = URL.createObjectURL(
            new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>'], {type: 'image/svg+xml'}));
        'set')");
    // Read from the zoomed view because the reported radius may differ from the 10 in the markup.
    // The design must hold this number times the zoom: a reported 5 would have to appear as r:
    // 10px.
    const double radius =
        std::stod(evaluate("parseFloat(getComputedStyle(document.getElementById('dot')).r)"));

    auto design = captureComputedStyles(2);
    ASSERT_TRUE(design) << design.error().message;
    const std::string& html = *design;
    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\"")) << html.substr(0, 200);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<style data-morvex-captured-styles=\"\">"), std::string::npos);
    EXPECT_NE(html.find(" data-morvex-design-root=\"\""), std::string::npos);

    // Both twins carry one shared class, and no element keeps an inline style.
    std::smatch twins;
    // The match results point into html, so that string has to stay alive and unchanged while
    // twins is in use.
    ASSERT_TRUE(std::regex_search(
        html, twins,
        std::regex(
            R"re(<p class="twin (morvex-capture-\d+)">One</p><p class="twin (morvex-capture-\d+)">)re")))
        << html;
    EXPECT_EQ(twins[1], twins[2]);
    // The leading space restricts the search to an attribute named exactly style.
    EXPECT_EQ(html.find(" style=\""), std::string::npos);

    EXPECT_NE(html.find("value=\"typed by hand\""), std::string::npos);
    // The password set above has seven characters, hence seven bullets.
    EXPECT_NE(html.find("value=\"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\""), std::string::npos)
        << "a password keeps its length, not its text";
    // A ::placeholder style cannot sit on the element itself, so the element gets a number in this
    // attribute and a generated rule selects by it. The page's rule is written for input in
    // general, which is why even the checkbox has one.
    EXPECT_NE(html.find("id=\"agree\" data-morvex-placeholder=\""), std::string::npos);
    // The placeholder attribute stands between the id and checked, so the pattern allows other
    // attributes there.
    EXPECT_TRUE(std::regex_search(html, std::regex(R"re(<input type="checkbox" id="agree"[^>]* checked)re")))
        << html;
    EXPECT_NE(html.find("<button class=\"morvex-capture-"), std::string::npos) << "the handler is gone";
    // The cast drops the decimals that std::to_string writes for a double, such as 10.000000.
    EXPECT_NE(html.find("r: " + std::to_string(static_cast<int>(radius * 2)) + "px"), std::string::npos)
        << "computed radius " << radius << "\n"
        << html;
    EXPECT_NE(html.find("src=\"data:image/svg+xml;base64,"), std::string::npos);
    // The design no longer has the page's address to resolve against, so the relative font address
    // must be written out in full.
    EXPECT_NE(html.find("src: url(\"http://story.test/stories/fonts/brand.woff2\")"), std::string::npos)
        << html;
    EXPECT_NE(html.find("background-image: url(\"http://story.test/stories/img/bg.png\")"), std::string::npos)
        << "files stay absolute addresses, for linking";
    // Generated content turns into a real span in front of the element's own text, and the space
    // at the end of "New " has to survive.
    EXPECT_TRUE(std::regex_search(
        html,
        std::regex(
            R"re(<span class="badge [^"]*"><span data-morvex-pseudo="::before" class="[^"]*">New </span>Item)re")))
        << html;
    // The tag must close straight after its class, so a remaining href would break the match.
    EXPECT_TRUE(std::regex_search(html, std::regex(R"re(<a class="morvex-capture-\d+">Away</a>)re"))) << html;
    // The variable comes from :root in the page. The rule declares it again ahead of its use, so
    // the colour resolves within this rule.
    EXPECT_TRUE(std::regex_search(
        html,
        std::regex(
            R"re(\[data-morvex-placeholder="\d+"\]::placeholder \{ --hint: rgb\(9, 8, 7\); color: var\(--hint\);)re")))
        << html;
    // The notice lies outside the story root, and no element uses the font named Unused. The last
    // entry comes from the placeholder's font name and would end the style element early if it
    // were copied as it stands.
    for (const char* gone :
         {"onclick", "<script", "blob:", "Storybook's own notice", "Unused", "hunter2", "</style><i>"})
        EXPECT_EQ(html.find(gone), std::string::npos) << gone << "\n" << html;
    // The page has no iframe of its own, so one found here would be left over from the capture.
    EXPECT_EQ(evaluate("document.querySelectorAll('iframe').length"), "0") << "the hidden frame is gone";
}

TEST_F(AuthoredStyleCaptureUiTest, TheBuiltInCaptureWaitsForTheStoryToRender) {
    // Three states that do not count as a rendered story: an empty root, Storybook's error display
    // with text in the root, and a root that still shows a story while the preview object has no
    // current render. The last one shows that content in the root is not enough.
    for (const char* page :
         {"<html><body><div id=\"storybook-root\"></div></body></html>",
          "<html><body class=\"sb-show-errordisplay\"><div id=\"root\">Broken</div></body></html>",
          "<html><body><div id=\"storybook-root\">Last story</div>"
          "<script>window.__STORYBOOK_PREVIEW__ = {currentRender: null};</script></body></html>"}) {
        load(page);
        auto design = captureComputedStyles();
        ASSERT_FALSE(design) << page;
        // The exact text matters, as it distinguishes a refusal by the capture script from a
        // timeout, which would give "no answer".
        EXPECT_EQ(design.error().message, "Wait for the story preview to finish loading.") << page;
    }
}

} // namespace
} // namespace morvex
