/*
 * Checks agent views in places where no agent has to run: the sidebar tab that takes in the panel,
 * the layout of an approval card's buttons, and the markup made from markdown. No prompt is sent,
 * so the widgets are driven by direct calls and emitted signals instead of a real pointer.
 */
#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"
#include "agent/AgentMarkdown.h"
#include "agent/views/AgentMarkdownView.h"
#include "agent/views/AgentPanelView.h"
#include "agent/views/AgentPermissionCardView.h"
#include "document/CanvasModel.h"
#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/agent/views/AgentPanelTestSupport.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

namespace morvex {
namespace {

using test::widgetsUnder;

// The tab shows a connect line until `showAgentConversation` is called, after which the panel
// takes its place; the two are never expected together.
TEST(AgentPanelInSidebarTest, TheAgentTabHoldsThePanelOnceTheConversationIsGiven) {
    ASSERT_TRUE(test::initGtk()) << "no display: run under xvfb-run";
    test::TempHome home;
    ManualMainQueue storeQueue;
    GLibMainQueue queue;
    CanvasModel model{storeQueue};
    test::RecordingCanvasView canvas;
    auto store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = storeQueue,
        .workspaceService = WorkspaceService::create({.queue = storeQueue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
    // The list of search paths is empty, as this test starts no agent.
    auto conversation = AgentConversation::create(queue, {}, AgentConversation::defaultHistoryDirectory());
    Gtk::Window window;
    window.set_default_size(285, 900);
    auto sidebar = std::make_unique<StoriesSidebarView>(*store);
    window.set_child(*sidebar);
    window.present();
    store->setLibrarySidebarTab(LibrarySidebarTab::agent);
    // The store's manual queue is not run in this test, so the change of tab is brought to the
    // sidebar by an explicit call.
    sidebar->presentIfChanged();
    ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(sidebar->gobj())));
    EXPECT_TRUE(sidebar->agentConnectLine().is_drawable());

    sidebar->showAgentConversation(conversation);
    ASSERT_TRUE(sidebar->agentPanel());
    ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(sidebar->gobj())));
    EXPECT_TRUE(sidebar->agentPanel()->is_drawable());
    EXPECT_FALSE(sidebar->agentConnectLine().is_drawable());
    // The window was declared earlier and outlives the sidebar, so it gives up its child first.
    // Pending history work is waited for while `home` still exists.
    window.unset_child();
    sidebar.reset();
    conversation.reset();
    AgentHistory::waitForPendingWork();
}

// Allocates the layout directly at two widths, so both arrangements are tested without resizing
// the window.
TEST(AgentPermissionCardLayoutTest, OptionsStackWhenTheirRowDoesNotFit) {
    ASSERT_TRUE(test::initGtk()) << "no display: run under xvfb-run";
    AgentConversationApproval approval{std::int64_t{1}, "Run a command", "", {}};
    for (auto title : {"Allow this command always", "Allow this command once", "Reject this command once",
                       "Reject this command always"})
        approval.options.push_back({title, title});
    // Declared before the window, so it outlives the card whose callback writes to it. Each
    // option's id equals its title, which lets the result be compared with a label.
    std::vector<std::string> chosen;
    Gtk::Window window;
    window.set_default_size(400, 300);
    auto* card = Gtk::make_managed<AgentPermissionCardView>(
        approval, [&](const auto&, const auto& option) { chosen.push_back(option.id); });
    window.set_child(*card);
    window.present();
    ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(card->gobj())));
    auto layout = widgetsUnder<AgentOptionButtonsLayout>(*card);
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(card->optionButtons().size(), 4u);
    EXPECT_FALSE(layout[0]->isRow()) << "four long options do not fit 400 px";

    // The same card, given more width, lies in a row again and takes less height.
    auto heightAt = [&](int width) {
        int minimum = 0, natural = 0, ignored = 0;
        // Asks for the height needed at a given width; only the natural height is used, and the
        // baselines are dropped.
        layout[0]->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        return natural;
    };
    EXPECT_LT(heightAt(1400), heightAt(200));
    // Whether the buttons form a row is read after each allocation: 1400 px holds all four side by
    // side, while 200 px forces them into a stack again.
    layout[0]->size_allocate(Gtk::Allocation(0, 0, 1400, heightAt(1400)), -1);
    EXPECT_TRUE(layout[0]->isRow());
    layout[0]->size_allocate(Gtk::Allocation(0, 0, 200, heightAt(200)), -1);
    EXPECT_FALSE(layout[0]->isRow());

    g_signal_emit_by_name(card->optionButtons()[2]->gobj(), "clicked");
    // Index 2 is the third option, and comparing the whole list also shows that one click reports
    // one choice.
    EXPECT_EQ(chosen, std::vector<std::string>{"Reject this command once"});
}

// Typed tags must come out as text, and the ampersand in the web address must be escaped inside
// the attribute. The script address leaves only its label, and its inner parentheses leave no
// stray bracket after the "x".
TEST(AgentMarkdownViewTest, MarkupEscapesTextAndLinksOnlyOpenableAddresses) {
    auto runs =
        AgentMarkdown::inlineRuns("<b>&</b> [site](https://example.com/?a=1&b=2) [x](javascript:alert(1))");
    EXPECT_EQ(AgentMarkdownView::markup(runs),
              "&lt;b&gt;&amp;&lt;/b&gt; <a href=\"https://example.com/?a=1&amp;b=2\">site</a> x");
}

} // namespace
} // namespace morvex
