/*
 * Exercises a web view in a window and checks what comes back out of it: messages posted by page
 * script, snapshots, script results and load outcomes. The view reports each of these through a
 * callback, so a test starts an operation and runs the main loop until the callback has stored its
 * result in a local variable. A wait that gives up leaves that variable empty, which is why the
 * wait is asserted before the result is read. Results are nested: the optional says whether an
 * answer came, the Result inside it whether the operation succeeded.
 */
#include "preview/WebViewHost.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

using Json = nlohmann::json;
using Png = std::vector<std::uint8_t>;

class WebViewHarnessTest : public WebViewWindowTest {
  protected:
    // Loads `html` and runs the main loop until the load ends; the outcome is
    // empty when it never does.
    std::optional<Result<void>> loadAndWait(const std::string& html) {
        std::optional<Result<void>> outcome;
        view().setLoadHandler([&](Result<void> result) { outcome = std::move(result); });
        view().loadHtml(html);
        bool ended = runMainLoopUntil([&] { return outcome.has_value(); });
        // The handler holds a reference to the local outcome, so it has to go before this function
        // returns; a later load in the same test would otherwise write into a dead stack frame.
        view().setLoadHandler(nullptr);
        return ended ? outcome : std::nullopt;
    }
};

TEST_F(WebViewHarnessTest, PagePostsReachTheHandlerOfTheirNameAsJson) {
    std::vector<std::string> harness, other;
    ASSERT_TRUE(
        view().addMessageHandler("harness", [&](const std::string& json) { harness.push_back(json); }));
    ASSERT_TRUE(view().addMessageHandler("other", [&](const std::string& json) { other.push_back(json); }));
    // A name that is taken is refused and its first handler stays: the two messages counted for
    // harness below would be missing if the empty lambda had replaced it.
    EXPECT_FALSE(view().addMessageHandler("harness", [](const std::string&) {}));
    // Added before the load so that it runs in the page loaded below. At document end the title
    // element has been parsed, so document.title already reads Harness.
    view().addUserScript(R"(
        const post = (message) => window.webkit.messageHandlers.harness.postMessage(message);
        post({kind: 'ready', title: document.title, size: [innerWidth, innerHeight], list: [1, 'two', null]});
        window.webkit.messageHandlers.other.postMessage('elsewhere');
        post(undefined);
    )",
                         ScriptInjectionTime::DocumentEnd);

    view().loadHtml("<!doctype html><title>Harness</title><body>posting</body>");

    // Two posts go to harness and one to other. Waiting for the sum lets a timeout print which of
    // the two fell short.
    ASSERT_TRUE(runMainLoopUntil([&] { return harness.size() + other.size() >= 3; }))
        << harness.size() << " messages to harness, " << other.size() << " to other";
    // The page's viewport being the widget's size shows it is laid out in the window.
    Json expected = {{"kind", "ready"},
                     {"title", "Harness"},
                     {"size", {view().widget().get_width(), view().widget().get_height()}},
                     {"list", {1, "two", nullptr}}};
    ASSERT_EQ(harness.size(), 2u);
    ASSERT_EQ(other.size(), 1u);
    // Compared as parsed JSON, so the order of keys in the message does not matter.
    EXPECT_EQ(Json::parse(harness[0]), expected) << harness[0];
    // JSON has no undefined, so that post arrives as null instead of being dropped.
    EXPECT_EQ(harness[1], "null");
    // A string arrives as JSON text too, with its quotes.
    EXPECT_EQ(other[0], R"("elsewhere")");
}

TEST_F(WebViewHarnessTest, SnapshotIsAPngOfThePageAsShown) {
    // Zero margins and full height make the blue fill the whole viewport, with a red 100 by 100
    // square in the top left corner as the one thing that differs.
    auto loaded = loadAndWait(R"(<!doctype html>
        <style>
            html, body { margin: 0; height: 100%; background: rgb(32, 96, 192); }
            #mark { position: absolute; left: 0; top: 0; width: 100px; height: 100px; background: rgb(230, 40, 20); }
        </style>
        <div id="mark"></div>)");
    ASSERT_TRUE(loaded.has_value()) << "the page never finished loading";
    ASSERT_TRUE(loaded->has_value()) << loaded->error().message;

    auto snapshot = waitForCallback<Result<Png>>([&](auto done) { view().takeSnapshot(done); });
    ASSERT_TRUE(snapshot.has_value()) << "no snapshot came back";
    ASSERT_TRUE(snapshot->has_value()) << snapshot->error().message;
    const Png& png = **snapshot;
    // Saved before it is decoded, so the picture is there to look at when a later check fails; the
    // colour checks print its path.
    std::filesystem::path saved = saveArtifact("WebViewHarnessTest-snapshot.png", png);
    EXPECT_FALSE(saved.empty());

    std::optional<PngImage> image = PngImage::decode(png);
    ASSERT_TRUE(image.has_value()) << "not a PNG: " << png.size() << " bytes";
    EXPECT_EQ(image->width(), view().widget().get_width());
    EXPECT_EQ(image->height(), view().widget().get_height());
    // 50,50 is the centre of the square. The middle of the image is clear of it once the view is
    // at least 200 pixels wide or high.
    Rgba mark = image->pixel(50, 50);
    Rgba background = image->pixel(image->width() / 2, image->height() / 2);
    EXPECT_TRUE(colourNear(mark, 230, 40, 20)) << mark.r << "," << mark.g << "," << mark.b << " in " << saved;
    EXPECT_TRUE(colourNear(background, 32, 96, 192))
        << background.r << "," << background.g << "," << background.b << " in " << saved;
}

TEST_F(WebViewHarnessTest, ScriptsAnswerWithJsonOrTheirException) {
    auto loaded = loadAndWait("<!doctype html><title>Harness</title>");
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());

    enum class Call { Evaluate, AsyncFunction };
    struct Case {
        const char* name;
        Call call;
        std::string script;
        std::optional<std::string> json; // empty: the script fails
        std::string errorPart = {};
    };
    // The first script joins the title, a colon and 6 * 7 = 42, and its answer keeps the JSON
    // quotes. The awaited value settles from a timer, in a later turn of the page, so getting 7
    // shows that the call waits for the promise. The rejection awaits null first, so it throws
    // after the function has been suspended once.
    const Case cases[] = {
        {"completion value", Call::Evaluate, "document.title + ':' + 6 * 7", R"("Harness:42")"},
        {"undefined", Call::Evaluate, "undefined", "null"},
        {"exception", Call::Evaluate, "throw new Error('evaluation broke')", std::nullopt,
         "evaluation broke"},
        {"awaited value", Call::AsyncFunction,
         "return await new Promise(r => setTimeout(() => r({n: 7}), 0));", R"({"n":7})"},
        {"rejection", Call::AsyncFunction, "await null; throw new Error('async broke');", std::nullopt,
         "async broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = waitForCallback<Result<std::string>>([&](auto done) {
            if (c.call == Call::Evaluate)
                view().evaluateJavaScript(c.script, done);
            else
                view().callAsyncJavaScript(c.script, done);
        });
        // A fatal failure ends the whole test, so the cases after a script that never answers are
        // not tried.
        ASSERT_TRUE(answer.has_value()) << "no answer";
        if (c.json) {
            ASSERT_TRUE(answer->has_value()) << answer->error().message;
            EXPECT_EQ(**answer, *c.json);
        } else {
            ASSERT_FALSE(answer->has_value()) << **answer;
            // Only a part is looked for, as the message may hold more than the text the script
            // threw.
            EXPECT_NE(answer->error().message.find(c.errorPart), std::string::npos)
                << answer->error().message;
        }
    }
}

TEST_F(WebViewHarnessTest, FailedLoadReachesTheLoadHandlerAsAFailure) {
    // Outcomes are kept in order instead of overwritten, so the second wait can tell the new
    // load's report from the first one.
    std::vector<Result<void>> outcomes;
    view().setLoadHandler([&](Result<void> outcome) { outcomes.push_back(std::move(outcome)); });

    view().loadUri("file:///nonexistent-morvex-test/page.html");
    ASSERT_TRUE(runMainLoopUntil([&] { return !outcomes.empty(); }));
    ASSERT_FALSE(outcomes[0].has_value());
    EXPECT_EQ(outcomes[0].error().code, "load-failed");

    // A good load after a failed one reports success, not the stale failure.
    view().loadUri("data:text/html,<title>fine</title>");
    ASSERT_TRUE(runMainLoopUntil([&] { return outcomes.size() >= 2; }));
    EXPECT_TRUE(outcomes.back().has_value()) << outcomes.back().error().message;
}

} // namespace
} // namespace morvex::test
