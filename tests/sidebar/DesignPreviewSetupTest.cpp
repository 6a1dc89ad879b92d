/*
 * Checks when the sidebar offers to set up design previews, and what its button does. The fixture
 * swaps in a store whose services write to test members: showing the alert raises a counter and
 * keeps the copy callback, and copied text goes into a list. The test first shows a connected
 * Storybook without design pages, then adds one that the story index does not list, clicks the
 * button and runs the kept callback by hand.
 */
#include "sidebar/AgentConnectFooter.h"
#include "sidebar/ConnectionRecoveryView.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

namespace morvex::test {
namespace {

CanvasNode designPage(const std::string& title) {
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::design;
    page.slug = "landing";
    page.storyTitle = "Design pages/" + title;
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = kStorybookAddress;
    return CanvasNode::make(title, 0, 0, 400, 300, page);
}

// The recovery row with a store that shows its alerts to the test.
class DesignPreviewSetupTest : public SidebarTest {
  public:
    void SetUp() override {
        SidebarTest::SetUp();
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = canvas,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = nullptr,
            .makeWorkspaceDocuments = {},
            .copyText = [this](const std::string& text) { copied.push_back(text); },
            .presentDesignPreviewSetup =
                [this](const DesignPreviewSetupAlert&, std::function<void()> copy) {
                    ++alerts;
                    // Kept but not run, so the test can tell showing the alert from copying the
                    // text.
                    copyInstructions = std::move(copy);
                },
        });
    }

    Gtk::Button* recoveryButton() {
        // A missing footer, a missing recovery view and a missing button all read as null here.
        auto* footer = sidebar->footer();
        return footer && footer->recovery() ? footer->recovery()->button() : nullptr;
    }

    int alerts = 0;
    std::function<void()> copyInstructions;
    std::vector<std::string> copied;
};

TEST_F(DesignPreviewSetupTest, DesignPagesAStorybookDoesNotServeOfferTheSetup) {
    connectProject();
    store->applyCatalog(indexJson({{"forms-button--primary", "Forms/Button", "Primary", {}}}));
    // The connection is healthy, so the button that appears later comes from the design page and
    // not from a failed connection.
    ASSERT_EQ(store->previewHealth(), PreviewHealth::connected);
    store->setLibrarySidebarTab(LibrarySidebarTab::layers);
    show();
    settle();
    EXPECT_EQ(recoveryButton(), nullptr) << "nothing to set up without design pages";

    addItem(designPage("Landing"));
    settle();
    auto* button = recoveryButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::string(button->get_label()), "Set up design previews…");

    // This Storybook was not started by Morvex: its owner must restart it.
    click(*button);
    ASSERT_EQ(alerts, 1);
    // The alert alone copies nothing; the text arrives only when the callback runs.
    EXPECT_TRUE(copied.empty());
    copyInstructions();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.front(), AppStore::designPreviewSetupInstructions());
}

} // namespace
} // namespace morvex::test
