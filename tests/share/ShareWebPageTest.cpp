#include "document/CanvasModel.h"
#include "share/CanvasShareMenu.h"
#include "share/GitShareButton.h"
#include "tests/share/ShareViewsFixture.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/WebSharePeer.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/workspace/client/StandInWebCapture.h"
#include "workspace/client/WorkspaceWebCanvas.h"

#include <algorithm>
#include <glibmm/main.h>

namespace morvex::test {
namespace {

// The web page of the real Share popover over a tab's store and model, for a
// canvas stored on the workspace server stand-in, through a hub that talks
// to it. Frames are rendered by a stand-in capture.
class ShareWebPageTest : public ShareViewsTest {
  protected:
    void SetUp() override {
        ShareViewsTest::SetUp();
        m_browser = std::make_unique<RecordingBrowser>(m_home->root());
        ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
        m_peer = std::make_unique<WebSharePeer>();
        ASSERT_TRUE(m_peer->isReady());
        // The page needs no live sync; a controller would start one.
        m_controller.reset();
        m_hub =
            std::make_unique<WorkspaceHub>(m_queue, *m_defaults, m_secrets, nullptr, m_peer->hubOptions());
        m_capture = std::make_shared<StandInWebCapture>(m_queue);
        m_capture->html = {{"Hero", "<p>hero</p>"}, {"Footer", "<p>footer</p>"}};
        m_hero = addFrame("Hero", 0);
        addFrame("Footer", 300);
        m_model->completeWorkspaceSync(WorkspaceReference{m_documentID, m_peer->origin(), 1, ""}, false);
        m_peer->putCanvas(m_documentID, *m_model);
    }
    void TearDown() override {
        if (m_button) m_button->setPresented(false);
        if (m_window) m_window->unset_child();
        m_button.reset();
        ShareViewsTest::TearDown();
    }

    Uuid addFrame(std::string title, double x) {
        return m_model
            ->add(CanvasNode::make(std::move(title), x, 0, 200, 100, HTMLArtboardContent{.html = "<p/>"}),
                  false)
            .value_or(Uuid());
    }

    // Opens the popover on its web page and waits for the link to be read.
    CanvasShareMenu& openWebPage() {
        auto web = services();
        web.webCapture = m_capture;
        web.pausedHTML = [] { return std::map<Uuid, std::string>(); };
        m_button = std::make_unique<GitShareButton>(*m_store, m_model->fileSync(), web);
        m_button->set_halign(Gtk::Align::END);
        m_button->set_valign(Gtk::Align::START);
        EXPECT_TRUE(show(*m_button));
        m_button->toggle();
        EXPECT_TRUE(runMainLoopUntil([&] { return m_button->menu() && m_button->menu()->get_mapped(); }));
        auto& menu = *m_button->menu();
        click(findButton(menu, "Share on web\u2026"));
        EXPECT_EQ(menu.page(), SharePage::web);
        waitUntilChecked();
        return menu;
    }
    void waitUntilChecked() {
        // The page shows "Checking…" from its next drawing until the read ends.
        settle();
        EXPECT_TRUE(runMainLoopUntil([&] { return !findNamedLabel("share-web-progress"); }));
        settle();
    }
    void settle() {
        bool done = false;
        Glib::signal_idle().connect_once([&] { done = true; });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    }
    Gtk::Label* findNamedLabel(const std::string& name) {
        auto* menu = m_button->menu();
        return menu ? findWidget<Gtk::Label>(
                          *menu, [&](Gtk::Label& label) { return label.get_name().raw() == name; })
                    : nullptr;
    }
    Gtk::Button* webButton(const std::string& name) { return findButton(*m_button->menu(), name); }
    std::string publishTitle() {
        auto* button = webButton("share-web-publish");
        return button ? button->get_label().raw() : "<none>";
    }
    // Publishes and waits until the page is done.
    void publish() {
        auto* button = webButton("share-web-publish");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->get_sensitive());
        click(button);
        ASSERT_TRUE(runMainLoopUntil([&] { return !m_button->menu()->isBusy(); }));
        settle();
    }
    void moveHero(double x) {
        m_store->editCanvas("Move", [&] { m_model->setNodeWorldFrame(m_hero, CanvasRect{x, 0, 200, 100}); });
        settle();
    }
    std::string viewerLink(const std::string& token) const {
        return WorkspaceWebLink::url(m_peer->origin(), token, m_hub->webLinkSettings()).value_or("<none>");
    }

    std::unique_ptr<RecordingBrowser> m_browser;
    std::unique_ptr<WebSharePeer> m_peer;
    std::shared_ptr<StandInWebCapture> m_capture;
    std::unique_ptr<GitShareButton> m_button;
    Uuid m_documentID = Uuid::random();
    Uuid m_hero;
};

TEST_F(ShareWebPageTest, FirstPublishCopiesTheShortLinkAndLaterEditsShowAsUnpublished) {
    auto& menu = openWebPage();
    EXPECT_NE(findLabel(menu, "Anyone with the link can view"), nullptr);
    EXPECT_EQ(publishTitle(), "Publish & copy link");
    EXPECT_EQ(webButton("share-web-copy"), nullptr);
    EXPECT_FALSE(menu.error()) << *menu.error();

    // The status line follows the publish; the popover holds on meanwhile.
    std::vector<std::string> shown;
    auto watch = Glib::signal_timeout().connect(
        [&] {
            if (auto* progress = findNamedLabel("share-web-progress");
                progress && (shown.empty() || shown.back() != progress->get_text().raw()))
                shown.push_back(progress->get_text().raw());
            return true;
        },
        1);
    click(webButton("share-web-publish"));
    EXPECT_TRUE(menu.isBusy());
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    watch.disconnect();
    settle();
    EXPECT_FALSE(menu.error()) << *menu.error();
    // The status line went through the publish's steps.
    EXPECT_NE(std::ranges::find(shown, "Publishing\u2026"), shown.end()) << testing::PrintToString(shown);

    auto stored = m_peer->publication(m_documentID);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored.value("sourceFingerprint", ""), webFingerprintOf(*m_model).value_or("?"));
    auto copied = clipboardText().value_or("");
    EXPECT_TRUE(WorkspaceWebLink::isShortLink(copied, m_hub->webLinkSettings())) << copied;
    EXPECT_EQ(webButton("share-web-copy")->get_label().raw(), "Copied");
    EXPECT_EQ(publishTitle(), "Publish changes");
    EXPECT_EQ(findLabel(menu, "Unpublished changes"), nullptr);

    // Any edit shows as a difference from the link; moving it back does not.
    moveHero(40);
    EXPECT_NE(findLabel(menu, "Unpublished changes"), nullptr);
    moveHero(0);
    EXPECT_EQ(findLabel(menu, "Unpublished changes"), nullptr);

    // Publishing the change sends the new content under the same link.
    moveHero(80);
    publish();
    EXPECT_EQ(findLabel(menu, "Unpublished changes"), nullptr);
    auto republished = m_peer->publication(m_documentID);
    EXPECT_EQ(republished.value("token", ""), stored.value("token", "?"));
    EXPECT_EQ(republished.value("sourceFingerprint", ""), webFingerprintOf(*m_model).value_or("?"));
}

TEST_F(ShareWebPageTest, ReadsAnExistingLinkAndDisablesIt) {
    // Published elsewhere, without a fingerprint: never "Unpublished changes".
    m_peer->publishDirectly(m_documentID, "Elsewhere");
    auto token = m_peer->publication(m_documentID).value("token", "");
    auto& menu = openWebPage();
    EXPECT_EQ(publishTitle(), "Publish changes");
    ASSERT_NE(webButton("share-web-copy"), nullptr);
    moveHero(40);
    EXPECT_EQ(findLabel(menu, "Unpublished changes"), nullptr);

    // The server's own "url" is no short link: the viewer link stands in, and
    // once the short link is read, that is what is copied.
    ASSERT_TRUE(runMainLoopUntil([&] {
        click(webButton("share-web-copy"));
        settle();
        return clipboardText() && WorkspaceWebLink::isShortLink(*clipboardText(), m_hub->webLinkSettings());
    }));
    EXPECT_NE(clipboardText(), viewerLink(token));
    auto shortLink = *clipboardText();
    click(webButton("share-web-open"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !m_browser->opened().empty(); }));
    EXPECT_EQ(m_browser->opened(), std::vector<std::string>{shortLink});

    click(webButton("share-web-disable"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    settle();
    EXPECT_FALSE(menu.error()) << *menu.error();
    EXPECT_TRUE(m_peer->publication(m_documentID).is_null());
    EXPECT_NE(findLabel(menu, "Link disabled"), nullptr);
    EXPECT_EQ(webButton("share-web-copy"), nullptr);
    EXPECT_EQ(webButton("share-web-disable"), nullptr);
    EXPECT_EQ(publishTitle(), "Publish & copy link");

    // A refused disable keeps the link and says why.
    m_peer->publishDirectly(m_documentID, "Again");
    click(webButton("share-back"));
    click(findButton(menu, "Share on web\u2026"));
    waitUntilChecked();
    ASSERT_NE(webButton("share-web-disable"), nullptr);
    m_peer->server.stop();
    click(webButton("share-web-disable"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    settle();
    EXPECT_TRUE(menu.error());
    EXPECT_NE(webButton("share-web-copy"), nullptr);
}

TEST_F(ShareWebPageTest, AFailedPublishThatTheServerHoldsAnywayIsASuccess) {
    auto& menu = openWebPage();
    publish();
    ASSERT_FALSE(menu.error()) << *menu.error();
    auto token = m_peer->publication(m_documentID).value("token", "");

    // Nothing changed since: the server holds this very content, so the
    // failure is not shown and the viewer link is copied.
    m_capture->failures = {{"Footer", "It broke."}};
    publish();
    EXPECT_FALSE(menu.error()) << *menu.error();
    EXPECT_EQ(clipboardText(), viewerLink(token));

    // With a change the server does not hold, the failure stands and the old link stays.
    moveHero(40);
    publish();
    EXPECT_EQ(menu.error(), "Couldn\u2019t capture paused HTML for \u201cFooter\u201d: It broke.");
    EXPECT_NE(webButton("share-web-copy"), nullptr);
    EXPECT_NE(findLabel(menu, "Unpublished changes"), nullptr);
}

TEST_F(ShareWebPageTest, AReadThatFailsOffersRetryAndKeepsPublishingOff) {
    struct Case {
        const char* name;
        std::string origin;
        bool serverRuns;
        // Empty: the transport's own words.
        std::string message;
    };
    const Case cases[] = {
        {"not a web-link address", "https://team.example.com", true,
         WorkspaceWebMessages::unsupported(WorkspaceWebLinkSettings{})},
        {"server gone", m_peer->origin(), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model->completeWorkspaceSync(WorkspaceReference{m_documentID, c.origin, 1, ""}, false);
        if (!c.serverRuns) m_peer->server.stop();
        auto& menu = openWebPage();
        ASSERT_TRUE(menu.error());
        if (!c.message.empty()) {
            EXPECT_EQ(*menu.error(), c.message);
        }
        EXPECT_FALSE(webButton("share-web-publish")->get_sensitive());
        auto* retry = findButton(menu, "Retry");
        ASSERT_NE(retry, nullptr);
        click(retry);
        waitUntilChecked();
        EXPECT_TRUE(menu.error());
        EXPECT_FALSE(webButton("share-web-publish")->get_sensitive());
        m_button->setPresented(false);
        m_window->unset_child();
        m_button.reset();
    }
}

TEST_F(ShareWebPageTest, ACanvasWithoutItemsCannotBePublished) {
    m_model->remove({m_hero});
    m_model->remove({m_model->allItems().front().id});
    auto& menu = openWebPage();
    EXPECT_NE(findLabel(menu, "Add a frame to share on web."), nullptr);
    EXPECT_FALSE(webButton("share-web-publish")->get_sensitive());
    saveScreenshot(menu, "share-web-page-empty.png");
}

} // namespace
} // namespace morvex::test
