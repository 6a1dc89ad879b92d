/*
 * Runs the whole application against a local release feed and checks how an update is announced. A
 * quiet check that finds a newer version shows a card and a button in the window's strip, whereas
 * a check the person asks for answers in a dialog. Each test sets the feed address and the served
 * version before it starts the application, then follows the widgets through the main loop as they
 * appear and go.
 */
#include "app/AppDelegate.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/MorvexUpdater.h"
#include "app/UpdateAvailableView.h"
#include "platform/Defaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

// The application against a stand-in release feed on this computer; this
// build's version is older than 9.0.0 and newer than 0.0.1.
class UpdateReminderUiTest : public testing::Test {
  protected:
    void useFeed(const std::string& url) {
        ASSERT_TRUE(Defaults::shared().set(std::string(MorvexUpdater::kFeedSetting), url));
    }
    void serve(const std::string& version) {
        // The version is used twice: 9.0.0 becomes the version field and the last part of the url.
        // It is spliced in unescaped, so it must not contain quotes.
        server.route("/feed.json", {.body = R"({"version":")" + version +
                                            R"(","url":"https://example.com/releases/)" + version + "\"}"});
    }

    // Each test's RunningApp is a local, so it is destroyed before the server and the home it
    // uses.
    TempHome home;
    LoopbackHttpServer server;
};

TEST_F(UpdateReminderUiTest, AFoundReleaseIsAGentleReminderUntilThePersonAttendsToIt) {
    useFeed(server.baseURL() + "/feed.json");
    serve("9.0.0");
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto* window = running.delegate().activeContext()->window();
    ASSERT_TRUE(window);
    auto& card = *window->updateCard();
    auto& stripButton = *window->updateButton();
    // Both start hidden, so their appearance later can only come from the check.
    EXPECT_FALSE(card.get_visible());
    EXPECT_FALSE(stripButton.get_visible());

    running.delegate().updater().checkQuietly();
    ASSERT_TRUE(runMainLoopUntil([&] { return card.get_visible(); }));
    EXPECT_EQ(card.message().get_text(), "Morvex 9.0.0 is available. Update when you\u2019re ready.");
    EXPECT_TRUE(stripButton.get_visible());
    saveScreenshot(*window, "update-reminder.png");

    card.notNowButton().activate();
    // Dismissing the card puts away one of the two reminders; the strip's button has to outlast
    // it.
    ASSERT_TRUE(runMainLoopUntil([&] { return !card.get_visible(); }));
    EXPECT_TRUE(stripButton.get_visible()) << "the strip keeps its button after \u201cNot now\u201d";

    // The strip's button asks the feed again and answers in a window.
    stripButton.activate();
    auto* alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(std::string(alert->property_text().get_value()), "Morvex 9.0.0 is available");
    ASSERT_TRUE(answerAlert(*alert, "Not Now"));
    // Answering the dialog counts as attending to the release, so now the button goes as well.
    ASSERT_TRUE(runMainLoopUntil([&] { return !stripButton.get_visible(); }));
    EXPECT_FALSE(card.get_visible());
}

TEST_F(UpdateReminderUiTest, TheMenuCommandAnswersTheSameVersionAndAnUnreachableFeedShowsNothing) {
    useFeed(server.baseURL() + "/feed.json");
    serve("0.0.1");
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto* window = running.delegate().activeContext()->window();
    ASSERT_TRUE(window);

    running.command("check-for-updates");
    auto* alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(std::string(alert->property_text().get_value()), "Morvex is up to date");
    ASSERT_TRUE(answerAlert(*alert, "OK"));

    // Nothing listens on the discard port: the quiet check fails quietly and
    // leaves the window as it was.
    useFeed("http://127.0.0.1:9/feed.json");
    auto& updater = running.delegate().updater();
    updater.checkQuietly();
    // A failed quiet check shows nothing to wait for, so its end is recognised by the updater
    // being ready to check again. Only then do the hidden widgets below prove anything.
    ASSERT_TRUE(runMainLoopUntil([&] { return updater.canCheckForUpdates(); }));
    EXPECT_FALSE(window->updateCard()->get_visible());
    EXPECT_FALSE(window->updateButton()->get_visible());
    EXPECT_EQ(visibleAlert(), nullptr);
}

} // namespace
} // namespace morvex::test
