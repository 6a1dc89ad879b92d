#include "preview/PreviewBrowserView.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

// What a story that formats a date asks of its page: its language, and a
// formatter for it, which throws a RangeError for a tag such as "C".
constexpr const char* kLanguageProbe = R"js(
(() => {
    try {
        return {language: navigator.language, formatted: new Intl.DateTimeFormat(navigator.language)
                    .format(new Date(Date.UTC(2026, 11, 28, 12)))};
    } catch (error) {
        return {language: navigator.language, error: String(error)};
    }
})()
)js";

nlohmann::json parsed(const std::optional<Result<std::string>>& answer) {
    if (!answer || !*answer) return nullptr;
    return nlohmann::json::parse(**answer);
}

// The variables are set before this process makes its first web view, as a
// machine in the C locale has them; ctest runs each test in its own process.
TEST(WebViewLanguages, UnderTheCLocalePagesSeeEnglishAndFormatDates) {
    setenv("LANG", "C.UTF-8", 1);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        unsetenv(name);
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";

    // A live artboard's view, and the plain host the page renderers use.
    PreviewBrowserView preview(PreviewBrowserSettings{});
    Gtk::Window previewWindow;
    gtk_window_set_child(previewWindow.gobj(), preview.widget());
    previewWindow.present();
    WebViewWindow plain;
    ASSERT_TRUE(plain.waitUntilShown());

    struct Finished : PreviewBrowserDelegate {
        bool finished = false;
        PolicyDecision decidePolicy(PreviewBrowser&, const std::string&, NavigationType) override {
            return PolicyDecision::allow;
        }
        void browserDidCommit(PreviewBrowser&) override {}
        void browserDidFinish(PreviewBrowser&) override { finished = true; }
        void browserDidFail(PreviewBrowser&, const Error&) override {}
        void browserProcessDidTerminate(PreviewBrowser&) override {}
    } delegate;
    preview.setDelegate(&delegate);
    preview.loadHTML("<p>story</p>", "http://127.0.0.1:9/iframe.html");
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate.finished; }));
    bool plainLoaded = false;
    plain.view().setLoadHandler([&](Result<void>) { plainLoaded = true; });
    plain.view().loadHtml("<p>page</p>", "http://127.0.0.1:9/");
    ASSERT_TRUE(runMainLoopUntil([&] { return plainLoaded; }));

    const nlohmann::json expected = {{"language", "en-US"}, {"formatted", "12/28/2026"}};
    EXPECT_EQ(parsed(waitForCallback<Result<std::string>>(
                  [&](auto done) { preview.evaluateJavaScript(kLanguageProbe, done); })),
              expected)
        << "live artboard";
    EXPECT_EQ(parsed(waitForCallback<Result<std::string>>(
                  [&](auto done) { plain.view().evaluateJavaScript(kLanguageProbe, done); })),
              expected)
        << "page renderer";

    preview.setDelegate(nullptr);
    gtk_window_set_child(previewWindow.gobj(), nullptr);
    previewWindow.destroy();
}

} // namespace
} // namespace morvex::test
