/*
 * Tests the sheet that lists a workspace's published web links and lets the user copy or disable
 * them. Canvases are put and published straight on the peer, then the sheet is opened over a hub
 * made from the peer's options. Each action is a click followed by a wait until the sheet is no
 * longer busy. Results are read from the sheet, the clipboard and the peer's own record of
 * publications, so a change on screen is also checked at the server.
 */
#include "workspace/views/WorkspaceWebLinksSheet.h"

#include "tests/support/WebSharePeer.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/workspace/views/WorkspaceViewsFixture.h"

namespace morvex::test {
namespace {

// The sheet over a hub signed in to the workspace server stand-in, which
// also plays the short-link service.
class WorkspaceWebLinksSheetTest : public WorkspaceViewsTest {
  protected:
    void SetUp() override {
        WorkspaceViewsTest::SetUp();
        ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
        m_peer = std::make_unique<WebSharePeer>();
        ASSERT_TRUE(m_peer->isReady());
    }

    // Hides the fixture's startHub(): only a hub is made, without a controller or a selected
    // workspace, since this sheet is given its profile directly.
    void startHub(WorkspaceHubOptions options) {
        m_hub = std::make_unique<WorkspaceHub>(m_queue, *m_defaults, m_secrets, nullptr, std::move(options));
    }
    // Shows the sheet and waits until its first list is in.
    WorkspaceWebLinksSheet& open(const WorkspaceConnectionProfile& profile) {
        // The callback only counts. The sheet itself stays in the fixture's list and is destroyed
        // from there.
        auto& sheet = make<WorkspaceWebLinksSheet>(profile, *m_hub, [this] { ++m_closed; });
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(show(sheet));
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet.isBusy(); }));
        return sheet;
    }
    // Publishes at the server without using the sheet or the hub, so the sheet has to learn of it
    // from its list. The id lets a test look the publication up again.
    Uuid published(const std::string& title) {
        auto id = Uuid::random();
        m_peer->putCanvas(id, title);
        m_peer->publishDirectly(id, title);
        return id;
    }
    // The buttons of the entry titled `title`, in order.
    std::vector<Gtk::Button*> entryButtons(Gtk::Widget& sheet, const std::string& title) {
        std::vector<Gtk::Button*> buttons;
        // Relies on the sheet's layout: the widget right after the title label must be the box
        // that holds the buttons. The copy button is at index 0 and the disable button at index 1.
        // The result is empty when no entry has this title.
        auto* label = findLabel(sheet, title);
        if (!label) return buttons;
        for (auto* child = label->get_next_sibling()->get_first_child(); child;
             child = child->get_next_sibling())
            if (auto* button = dynamic_cast<Gtk::Button*>(child)) buttons.push_back(button);
        return buttons;
    }
    void clickAndWait(WorkspaceWebLinksSheet& sheet, Gtk::Button* button) {
        click(button);
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet.isBusy(); }));
    }
    std::string countText(Gtk::Widget& sheet) {
        auto* count = dynamic_cast<Gtk::Label*>(findNamed(sheet, "web-links-count"));
        // The marker sets a missing count label apart from one with empty text.
        return count ? count->get_text().raw() : "<none>";
    }

    std::unique_ptr<WebSharePeer> m_peer;
    int m_closed = 0;
};

TEST_F(WorkspaceWebLinksSheetTest, ListsCopiesAndDisablesTheWorkspacesLinks) {
    startHub(m_peer->hubOptions());
    auto roadmap = published("Roadmap");
    auto pricing = published("Pricing page for the spring launch of the new plans, long enough to be cut");
    // This canvas has no web link, so it must not raise the count of 2 below.
    m_peer->putCanvas(Uuid::random(), "Never published");

    auto& sheet = open(m_peer->profile());
    EXPECT_FALSE(sheet.error()) << *sheet.error();
    ASSERT_EQ(sheet.files().size(), 2u);
    EXPECT_EQ(countText(sheet), "2");
    EXPECT_FALSE(isShown(findLabel(sheet, "No web links.")));
    auto* longTitle = findLabel(sheet, sheet.files()[1].title);
    ASSERT_NE(longTitle, nullptr);
    // The title is cut at the end when space is short, so the tooltip has to carry it in full.
    EXPECT_EQ(longTitle->get_tooltip_text().raw(), sheet.files()[1].title);
    EXPECT_EQ(longTitle->get_ellipsize(), Pango::EllipsizeMode::END);

    auto roadmapButtons = entryButtons(sheet, "Roadmap");
    ASSERT_EQ(roadmapButtons.size(), 2u);
    EXPECT_EQ(roadmapButtons[0]->get_label(), "Copy link");
    clickAndWait(sheet, roadmapButtons[0]);
    auto copied = clipboardText().value_or("");
    EXPECT_TRUE(WorkspaceWebLink::isShortLink(copied, m_hub->webLinkSettings())) << copied;
    // The buttons are looked up again after each action and not kept, since the sheet may have
    // built its entries anew.
    EXPECT_EQ(entryButtons(sheet, "Roadmap")[0]->get_label(), "Copied");

    // Disabling removes that entry only; the mark stays where it was, also after a new list.
    clickAndWait(sheet, entryButtons(sheet, sheet.files()[1].title)[1]);
    EXPECT_FALSE(sheet.error()) << *sheet.error();
    ASSERT_EQ(sheet.files().size(), 1u);
    EXPECT_EQ(sheet.files()[0].fileID, roadmap);
    // The list alone could hide an entry that is still public, so the server's record is checked
    // for both canvases.
    EXPECT_TRUE(m_peer->publication(pricing).is_null());
    EXPECT_TRUE(m_peer->publication(roadmap).is_object());
    clickAndWait(sheet, dynamic_cast<Gtk::Button*>(findNamed(sheet, "web-links-refresh")));
    EXPECT_EQ(sheet.files().size(), 1u);
    EXPECT_EQ(entryButtons(sheet, "Roadmap")[0]->get_label(), "Copied");
    saveScreenshot(sheet, "web-links-sheet.png");

    // A disable the server does not take keeps the entry and shows why.
    m_peer->server.stop();
    clickAndWait(sheet, entryButtons(sheet, "Roadmap")[1]);
    EXPECT_TRUE(sheet.error());
    EXPECT_EQ(sheet.files().size(), 1u);
    EXPECT_TRUE(isShown(findNamed(sheet, "web-links-error")));

    click(findNamed(sheet, "web-links-close"));
    EXPECT_EQ(m_closed, 1);
}

TEST_F(WorkspaceWebLinksSheetTest, CopiesTheViewerLinkWhenNoShortLinkComes) {
    auto options = m_peer->hubOptions();
    // Stays in scope for the whole test, so the short-link address below keeps pointing at its
    // port. The workspace itself still answers, which lets the list load.
    RefusingLoopbackPort down;
    // Must be set before startHub(), which moves the options into the hub.
    options.webLinks.shareLinkEndpoint =
        "http://127.0.0.1:" + std::to_string(down.port()) + "/api/share-links";
    startHub(std::move(options));
    published("Roadmap");
    auto& sheet = open(m_peer->profile());
    ASSERT_EQ(sheet.files().size(), 1u);
    clickAndWait(sheet, entryButtons(sheet, "Roadmap")[0]);
    // The fallback is built from the workspace's origin and the token in the listed entry. It
    // counts as a full copy, so the button is marked in the same way.
    EXPECT_EQ(clipboardText(),
              WorkspaceWebLink::url(m_peer->origin(), sheet.files()[0].token, m_hub->webLinkSettings()));
    EXPECT_EQ(entryButtons(sheet, "Roadmap")[0]->get_label(), "Copied");
}

TEST_F(WorkspaceWebLinksSheetTest, AnEmptyOrUnsuitedWorkspaceShowsNoLinks) {
    startHub(m_peer->hubOptions());
    auto& empty = open(m_peer->profile());
    EXPECT_FALSE(empty.error());
    EXPECT_TRUE(isShown(findLabel(empty, "No web links.")));
    EXPECT_EQ(countText(empty), "0");
    // Destroys the first sheet, so `empty` must not be used after this.
    dropViews();

    // An address that cannot carry web links is refused before anything is asked.
    auto& unsuited = open(profile("Local", "owner"));
    EXPECT_EQ(unsuited.error(), WorkspaceWebMessages::unsupported(m_hub->webLinkSettings()));
    EXPECT_TRUE(isShown(findLabel(unsuited, "No web links.")));
    // The profile made by the fixture points at m_server and not at the peer, so an empty request
    // list here proves that the sheet refused the address by itself.
    EXPECT_TRUE(m_server.requests().empty());
}

} // namespace
} // namespace morvex::test
